/*
 * Sends a multipart upload by writing its body to a private temporary file and posting that file
 * while it is still growing. An upload runs sendBlocking on a thread of its own: bodyLayout plans
 * the body as segments and so fixes its length, a writer thread copies them to disk, and libcurl's
 * read callback follows behind through a BodyPipe. The answer goes through parseResponse and
 * judge, which returns the accepted response or throws. Two process-wide records, each under its
 * own mutex, hold the body paths in use, which sweepBodyFiles respects, and the count of running
 * transfers, which waitForTransfers waits on.
 */
#include "QuilRQ7Upload/RQ7Wire.h"

#include "CurlTransfer.h"
#include "QuilRQ7Upload/RQ7Naming.h"
#include "QuilRQ7Upload/RQ7ProgressDelegate.h"
#include "QuilRQ7Upload/RQ7UploadError.h"

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Completion.h>
#include <QuilPlatform/PlatformError.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QXmlStreamReader>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

// For files this is the most that is copied between two progress reports, and so also between two
// looks at the stop flag.
constexpr size_t kChunkBytes = 1048576;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Body files some call of this process is writing or sending, so that a
// sweep never removes one in use.
struct BodiesInUse {
    // Guards paths, which is changed by upload threads and read by the sweep.
    std::mutex mutex;
    QSet<QString> paths;
};

// The set is made on first use, and the language makes that first use safe between threads.
BodiesInUse &bodiesInUse()
{
    static BodiesInUse bodies;
    return bodies;
}

// The upload threads of this process that have not ended. Never destroyed:
// a thread may still end while the process exits.
struct TransfersOnTheWire {
    std::mutex mutex;
    // Notified after a thread has lowered the count, outside the lock; waiters check the count
    // again themselves.
    std::condition_variable ended;
    int running = 0;
};

TransfersOnTheWire &transfersOnTheWire()
{
    static auto *transfers = new TransfersOnTheWire;
    return *transfers;
}

// Removes the body file on every way out: it holds the key password.
class BodyFileGuard {
public:
    // Registers the path before the file exists, so a sweep that finds the file also finds its
    // path in the set.
    explicit BodyFileGuard(QString path)
        : m_path(std::move(path))
    {
        std::lock_guard lock(bodiesInUse().mutex);
        bodiesInUse().paths.insert(m_path);
    }
    // The file is unlinked before its path leaves the set, so it stays registered for as long as
    // it has a name. Unlinking a file that was not created does no harm.
    ~BodyFileGuard()
    {
        ::unlink(QFile::encodeName(m_path).constData());
        std::lock_guard lock(bodiesInUse().mutex);
        bodiesInUse().paths.remove(m_path);
    }
    BodyFileGuard(const BodyFileGuard &) = delete;
    BodyFileGuard &operator=(const BodyFileGuard &) = delete;

private:
    QString m_path;
};

// Owns one descriptor and closes it once. A negative value stands for a failed open and is left
// alone by the destructor.
class FileHandle {
public:
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes now and reports a failed close (a late write error).
    bool close()
    {
        // The member is cleared before closing, so the destructor does not close the same number
        // again, even when this close fails.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Loops because write may take fewer bytes than asked: with 100 bytes to go and 60 taken, the next
// round starts 60 bytes further on with 40 left.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal interrupted the call before it wrote anything, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            throw RQ7UploadError::io(errnoText(errno));
        }
        data += written;
        size -= size_t(written);
    }
}

// Told after every chunk how many bytes of the body are written so far.
using Written = std::function<void(qint64 bytes)>;

// Copies a part's file into the body; the kernel copies where it can, else
// 1 MiB chunks through one buffer, so memory never grows with the file.
qint64 copyFileInto(int out, const QString &path, qint64 writtenBefore, const Written &written,
                    const std::atomic<bool> *stop)
{
    // The result is the number of bytes really copied, which writeSegments compares with the size
    // in the layout. Data lands at the current offset of `out`, so segments must be copied in
    // order and by one thread.
    FileHandle in(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isValid())
        throw RQ7UploadError::io(errnoText(errno));
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    qint64 total = 0;
    // Counts a finished chunk, reports it, then looks at the stop flag. The report is a position
    // in the whole body: with 300 bytes before this file, the first full chunk reports 300 +
    // 1048576 = 1048876.
    auto advance = [&](qint64 bytes) {
        total += bytes;
        if (written)
            written(writtenBefore + total);
        // Stopping is a transport error and not an Io one, so that sendBlocking can tell a writer
        // it stopped itself from a disk failure.
        if (stop && stop->load())
            throw RQ7UploadError::transport(QStringLiteral("cancelled"));
    };
    for (;;) {
        if (kernelCopy) {
            // Null offsets make the kernel use and advance the offsets of both descriptors. The
            // read loop below can therefore take over in mid-file without seeking.
            const ssize_t copied = ::copy_file_range(in.get(), nullptr, out, nullptr, kChunkBytes, 0);
            if (copied > 0) {
                advance(copied);
                continue;
            }
            if (copied == 0)
                return total;
            if (errno == EINTR)
                continue;
            // These errors mean that this pair of files cannot be copied by the kernel, not that
            // the data is bad. Others, such as a full disk, end the copy.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                throw RQ7UploadError::io(errnoText(errno));
            kernelCopy = false;
        }
        // Allocated on the first fallback round, so a copy done wholly by the kernel needs no
        // buffer.
        if (!buffer)
            buffer.reset(new char[kChunkBytes]);
        const ssize_t got = ::read(in.get(), buffer.get(), kChunkBytes);
        if (got == 0)
            return total;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw RQ7UploadError::io(errnoText(errno));
        }
        writeAll(out, buffer.get(), size_t(got));
        advance(got);
    }
}

// The body as pieces: fixed bytes, or a part's whole file.
struct Segment {
    // Used when filePath is empty; that emptiness is what tells the two kinds of segment apart.
    QByteArray bytes;
    QString filePath;
    // Stays -1 when the file could not be examined, which sendBlocking turns into an error before
    // it writes anything.
    qint64 fileSize = -1; // as it was when the layout was made
};

QList<Segment> bodyLayout(const QString &boundary, const QString &dataXml, const QList<RQ7Wire::FilePart> &parts);

// Writes the segments to `out` in order. With `exactSizes`, a file whose size
// changed since the layout is an error: the length was promised already.
void writeSegments(int out, const QList<Segment> &segments, const Written &written, const std::atomic<bool> *stop,
                   bool exactSizes)
{
    // Bytes of the body finished before the current segment; handed to copyFileInto as the base
    // for its reports.
    qint64 total = 0;
    for (const Segment &segment : segments) {
        if (segment.filePath.isEmpty()) {
            writeAll(out, segment.bytes.constData(), size_t(segment.bytes.size()));
            total += segment.bytes.size();
            if (written)
                written(total);
            continue;
        }
        const qint64 copied = copyFileInto(out, segment.filePath, total, written, stop);
        // A file that grew or shrank would make the body longer or shorter than the announced
        // length, so the transfer fails instead of sending a body that does not fit.
        if (exactSizes && copied != segment.fileSize)
            throw RQ7UploadError::io(QStringLiteral("%1 changed while it was sent")
                                         .arg(RQ7Naming::lastPathComponent(segment.filePath)));
        total += copied;
    }
}

// Creates the body file exclusively and privately: it holds the key password.
int createBodyFile(const QString &bodyPath)
{
    const QByteArray path = QFile::encodeName(bodyPath);
    // Clears a leftover of the same name. ENOENT is the normal case, as there is usually nothing
    // to remove.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw RQ7UploadError::io(errnoText(errno));
    // O_EXCL makes the open fail if the name exists again after the unlink, so an existing file is
    // not reused. Mode 0600 leaves access to the owner alone.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw RQ7UploadError::io(QStringLiteral("cannot create body file"));
    return fd;
}

// The body file is read while it is still being written, so that writing and
// sending a large movie overlap: the reader waits for bytes not yet written.
struct BodyPipe {
    std::mutex mutex;
    std::condition_variable grown;
    // Length of the part of the file that may be read, counted from its start. Like finished and
    // error it is guarded by mutex.
    qint64 written = 0;
    bool finished = false;
    std::optional<RQ7UploadError> error;
    // Atomic because the writer reads it between chunks without taking the mutex.
    std::atomic<bool> stop{false};
};

// Quotes, CR and LF would end the header parameter early.
QString cleanedHeaderValue(QString text)
{
    text.replace(QLatin1Char('"'), QLatin1String("%22"));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Strips both ends and keeps colons and blanks inside the text, so "ERROR: no code: " gives
// "ERROR: no code". Text made of nothing else gives an empty string.
QString trimmedOfColonsAndBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto strip = [](QChar c) { return c == QLatin1Char(':') || c.isSpace(); };
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Runs one whole transfer on the calling thread and returns an accepted response or throws. The
// order of the locals matters: on the way out the writer is joined first, then the descriptors are
// closed, and the guard removes the file last.
RQ7Wire::Response sendBlocking(const QString &primaryPath, bool isMovie, const QString &code,
                               const QList<RQ7Wire::FilePart> &parts, const RQ7UploadConfig &config,
                               const RQ7Wire::Transport &transport, const RQ7Wire::Progress &progress,
                               const CancelToken &token)
{
    const QFileInfo primary(primaryPath);
    QDateTime captureTime = primary.exists() ? primary.lastModified() : QDateTime();
    // Without a usable modification time the current time is sent, so the capturetime field is not
    // left blank.
    if (!captureTime.isValid())
        captureTime = QDateTime::currentDateTime();
    const QString xml = RQ7Wire::metadataXML(RQ7Wire::metadataFields(code, captureTime, config));

    const auto uuid = transport.makeUuid ? transport.makeUuid : std::function<QString()>(newUuid);
    const QString boundary = QStringLiteral("QuilRQ7-") + uuid();
    const QString folder = transport.bodyFolder.isEmpty() ? RQ7Wire::bodyFolder() : transport.bodyFolder;
    // A second uuid names the file, so makeUuid is called twice per transfer: first for the
    // boundary, then here.
    const QString bodyPath = folder + QStringLiteral("/rq7-") + uuid() + QStringLiteral(".body");

    const QList<Segment> segments = bodyLayout(boundary, xml, parts);
    // The exact length must be known before the first byte is sent, so it is summed from the
    // layout and not from the file, which does not exist yet.
    qint64 bodySize = 0;
    for (const Segment &segment : segments) {
        if (segment.filePath.isEmpty())
            bodySize += segment.bytes.size();
        else if (segment.fileSize < 0)
            throw RQ7UploadError::io(errnoText(ENOENT));
        else
            bodySize += segment.fileSize;
    }

    // Must come before createBodyFile, so that the path is registered by the time the file
    // appears.
    BodyFileGuard guard(bodyPath);
    FileHandle out(createBodyFile(bodyPath));
    // A second descriptor, because `out` is open for writing alone.
    FileHandle in(::open(QFile::encodeName(bodyPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in.isValid())
        throw RQ7UploadError::io(errnoText(errno));

    BodyPipe pipe;
    // The thread borrows pipe, segments and the raw descriptor of `out`, so it must have ended
    // before any of them is destroyed; JoinWriter sees to that.
    std::thread writer([&pipe, &segments, fd = out.get()] {
        std::optional<RQ7UploadError> error;
        try {
            writeSegments(
                fd, segments,
                [&pipe](qint64 bytes) {
                    {
                        // Updated under the lock, so the reader cannot miss the change between its
                        // check and its wait.
                        std::lock_guard lock(pipe.mutex);
                        pipe.written = bytes;
                    }
                    pipe.grown.notify_all();
                },
                &pipe.stop, true);
        } catch (const RQ7UploadError &failure) {
            error = failure;
        }
        {
            std::lock_guard lock(pipe.mutex);
            // The error is stored together with finished, so a reader that sees the end also sees
            // why it came.
            pipe.error = error;
            pipe.finished = true;
        }
        pipe.grown.notify_all();
    });
    struct JoinWriter {
        BodyPipe &pipe;
        std::thread &writer;
        ~JoinWriter()
        {
            // Asks the writer to end after its current chunk, so that leaving early does not wait
            // for the rest of a large movie. Joining is required too: destroying a joinable
            // std::thread terminates the process.
            pipe.stop = true;
            writer.join();
        }
    } joinWriter{pipe, writer};

    qint64 offset = 0;
    // Hands out the next bytes of the body: a positive count, 0 at the regular end, or -1 to fail
    // the transfer. The offset is kept here, so the bytes are delivered once and in order.
    auto readBody = [&](char *buffer, qint64 capacity) -> qint64 {
        std::unique_lock lock(pipe.mutex);
        while (pipe.written <= offset && !pipe.finished) {
            if (token.isCancelled())
                return -1;
            // The wait is bounded so that a cancelled token is noticed within about 100 ms even
            // when the writer makes no progress.
            pipe.grown.wait_for(lock, std::chrono::milliseconds(100));
        }
        // With 1048876 bytes written, 1048576 already sent and room for 65536, the result is the
        // remaining 300.
        const qint64 available = std::min(capacity, pipe.written - offset);
        // Reached when the writer has finished and nothing is left to hand out. Bytes written
        // before an error are still delivered first, and the error shows here.
        if (available <= 0)
            return pipe.error ? -1 : 0;
        // The file is read without the lock so that the writer can go on. This is sound because
        // written only grows, and the range picked above stays in place.
        lock.unlock();
        for (;;) {
            const ssize_t got = ::pread(in.get(), buffer, size_t(available), offset);
            if (got < 0 && errno == EINTR)
                continue;
            // The range was reported as written, so even an empty read counts as a failure here
            // and not as the end.
            if (got <= 0)
                return -1;
            offset += got;
            return got;
        }
    };

    CurlPost post;
    post.url = config.endpointURL(isMovie ? RQ7UploadConfig::Carries::Movie : RQ7UploadConfig::Carries::Photo)
                   .toString(QUrl::FullyEncoded);
    // Announced in full while the writer may still be at work; writeSegments keeps the promise by
    // its exact size check.
    post.bodySize = bodySize;
    post.readBody = readBody;
    post.contentType = "multipart/form-data; boundary=" + boundary.toUtf8();
    post.caBundle = transport.caBundle;
    post.lowSpeedTime = isMovie ? transport.movieLowSpeedTime : transport.photoLowSpeedTime;
    post.connectTimeout = transport.connectTimeout;

    std::optional<RQ7ProgressDelegate> delegate;
    if (progress)
        delegate.emplace(progress);
    // Stays empty when the caller gave no progress function.
    std::function<void(qint64, qint64)> report;
    if (delegate)
        report = [&delegate](qint64 sent, qint64 expected) { delegate->bytesSent(sent, expected); };
    CurlAnswer answer;
    try {
        answer = postFile(post, report, token);
    } catch (const RQ7UploadError &) {
        // A body that could not be written explains a failed transfer best.
        pipe.stop = true;
        // Waits for the writer's final word, since its error may be set a moment after the
        // transfer failed. The stop flag set above keeps this wait short.
        std::unique_lock lock(pipe.mutex);
        pipe.grown.wait(lock, [&] { return pipe.finished; });
        // An Io error is a real disk or file failure. The "cancelled" error caused by the stop
        // flag is of kind Transport, so then the original failure is rethrown.
        if (pipe.error && pipe.error->kind() == RQ7UploadError::Kind::Io)
            throw *pipe.error;
        throw;
    }
    return RQ7Wire::judge(answer.status, RQ7Wire::parseResponse(answer.body));
}

} // namespace

// The arguments are taken by value and copied into the work, because the thread runs while the
// caller's own objects may be gone.
QCoro::Task<RQ7Wire::Response> RQ7Wire::upload(QString primaryPath, bool isMovie, QString code,
                                               QList<FilePart> parts, RQ7UploadConfig config,
                                               Transport transport, Progress progress, CancelToken token)
{
    Completion<Response> done;
    auto work = [primaryPath, isMovie, code, parts, config, transport, progress, token]() -> Response {
        try {
            return sendBlocking(primaryPath, isMovie, code, parts, config, transport, progress, token);
        } catch (const RQ7UploadError &) {
            throw;
        } catch (const CancellationError &) {
            // Callers see one error type: cancellation becomes a transport error, and other
            // standard exceptions become Io errors with their text.
            throw RQ7UploadError::transport(QStringLiteral("cancelled"));
        } catch (const std::exception &error) {
            throw RQ7UploadError::io(QString::fromUtf8(error.what()));
        }
    };
    // One thread per transfer: a long movie must not hold a thread of the
    // shared pool that listings and copies need. It is counted until all it
    // holds is gone, so that quitting can wait for it (waitForTransfers).
    auto send = [work = std::move(work), done]() mutable { done.settleWith(work); };
    TransfersOnTheWire &transfers = transfersOnTheWire();
    {
        // Counted before the thread starts, so waitForTransfers cannot see zero between this call
        // and the thread's first step.
        std::lock_guard lock(transfers.mutex);
        ++transfers.running;
    }
    std::thread([send = std::move(send), &transfers]() mutable {
        {
            // Moved into an inner scope so that the work and all its captures are destroyed before
            // the count goes down.
            auto owned = std::move(send);
            owned();
        }
        {
            std::lock_guard lock(transfers.mutex);
            --transfers.running;
        }
        transfers.ended.notify_all();
    }).detach();
    co_return co_await done;
}

// A snapshot: the number may have changed by the time the caller looks at it.
int RQ7Wire::transfersRunning()
{
    TransfersOnTheWire &transfers = transfersOnTheWire();
    std::lock_guard lock(transfers.mutex);
    return transfers.running;
}

// Returns true as soon as no transfer runs, at once if there is none, and false if some still run
// after the bound. It does not cancel them.
bool RQ7Wire::waitForTransfers(std::chrono::milliseconds bound)
{
    TransfersOnTheWire &transfers = transfersOnTheWire();
    std::unique_lock lock(transfers.mutex);
    return transfers.ended.wait_for(lock, bound, [&] { return transfers.running == 0; });
}

// The list order is the order of the elements in data.xml. The time is converted to local time and
// written with the C locale, so the user's language does not change its digits.
QList<std::pair<QString, QString>> RQ7Wire::metadataFields(const QString &code, const QDateTime &captureTime,
                                                           const RQ7UploadConfig &config)
{
    return {
        {QStringLiteral("account"), config.account},
        {QStringLiteral("locationid"), config.locationID},
        {QStringLiteral("code"), code},
        {QStringLiteral("keypw"), config.keypw},
        {QStringLiteral("metadata"), QStringLiteral("QuilRQ7Upload")},
        {QStringLiteral("capturetime"),
         QLocale::c().toString(captureTime.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
    };
}

// Works in one pass over the input, so the ampersand of an entity it has just added is not escaped
// again.
QString RQ7Wire::xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Values are escaped but names are written as they are, so the names must be valid XML element
// names.
QString RQ7Wire::metadataXML(const QList<std::pair<QString, QString>> &fields)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<data>\n");
    for (const auto &[name, value] : fields)
        xml += QLatin1Char('<') + name + QLatin1Char('>') + xmlEscaped(value) + QStringLiteral("</") + name
            + QStringLiteral(">\n");
    return xml + QStringLiteral("</data>\n");
}

namespace {

// Gives two segments per part, its headers and its file, plus one closing segment. One part gives
// three: data.xml with the part's headers, the file, and the final boundary. The text before a
// file is gathered in one buffer, so data.xml shares the first segment.
QList<Segment> bodyLayout(const QString &boundary, const QString &dataXml, const QList<RQ7Wire::FilePart> &parts)
{
    const QByteArray b = boundary.toUtf8();
    QList<Segment> segments;
    QByteArray text = "--" + b + "\r\n"
                      "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
                      "Content-Type: text/xml\r\n\r\n"
        + dataXml.toUtf8();
    for (const RQ7Wire::FilePart &part : parts) {
        const QString fileName = RQ7Naming::lastPathComponent(part.filePath);
        // The line break before the boundary belongs to the delimiter, not to the content before
        // it, so file bytes arrive unchanged.
        text += "\r\n--" + b + "\r\n";
        text += "Content-Disposition: form-data; name=\"" + cleanedHeaderValue(part.name).toUtf8() + "\"; filename=\""
            + cleanedHeaderValue(fileName).toUtf8() + "\"\r\n";
        text += "Content-Type: " + RQ7Naming::mimeType(fileName).toUtf8() + "\r\n\r\n";
        // The exchange leaves the buffer empty for the next part's headers.
        segments << Segment{std::exchange(text, {}), {}, -1};
        struct stat info {};
        const bool sized = ::stat(QFile::encodeName(part.filePath).constData(), &info) == 0;
        segments << Segment{{}, part.filePath, sized ? qint64(info.st_size) : -1};
    }
    text += "\r\n--" + b + "--\r\n";
    segments << Segment{text, {}, -1};
    return segments;
}

} // namespace

// Writes a body in one go, without progress, stopping or a size check, as no length was announced.
// The file stays at bodyPath for the caller to remove.
void RQ7Wire::writeBody(const QString &bodyPath, const QString &boundary, const QString &dataXml,
                        const QList<FilePart> &parts)
{
    FileHandle out(createBodyFile(bodyPath));
    writeSegments(out.get(), bodyLayout(boundary, dataXml, parts), {}, nullptr, false);
    // Closing explicitly lets a late write error reach the caller; the destructor would drop it.
    if (!out.close())
        throw RQ7UploadError::io(errnoText(errno));
}

// Collects the first value of each wanted element at any depth, ignoring the case of its name.
// Broken XML does not throw: the reader stops there, and what was read before is kept.
RQ7Wire::Response RQ7Wire::parseResponse(const QByteArray &answer)
{
    static const QSet<QString> wanted{QStringLiteral("status"), QStringLiteral("message"), QStringLiteral("msg"),
                                      QStringLiteral("host")};
    QHash<QString, QString> values;
    QString current;
    QString text;
    QXmlStreamReader reader(answer);
    // Prefixes then need no declaration. They remain part of the name, so a prefixed status
    // element does not match.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            text.clear();
            const QString name = reader.qualifiedName().toString().toLower();
            // An element already seen is skipped, so the first one wins over later repeats.
            current = wanted.contains(name) && !values.contains(name) ? name : QString();
        } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            // Character data sections are not read, as the service's own parser did not.
            if (!current.isEmpty() && !reader.isCDATA())
                text += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            // An empty element is stored as an empty string, which differs from a missing one:
            // judge reports a missing status in its own words.
            if (!current.isEmpty() && current == reader.qualifiedName().toString().toLower())
                values.insert(current, text.trimmed());
            current.clear();
        }
    }
    Response response;
    if (values.contains(QStringLiteral("status")))
        response.status = values.value(QStringLiteral("status"));
    if (values.contains(QStringLiteral("message")))
        response.message = values.value(QStringLiteral("message"));
    else if (values.contains(QStringLiteral("msg")))
        response.message = values.value(QStringLiteral("msg"));
    if (values.contains(QStringLiteral("host")))
        response.host = values.value(QStringLiteral("host"));
    return response;
}

// Surrounding blanks and case are ignored, so " ok " counts, while a missing status does not.
bool RQ7Wire::isAccepted(const std::optional<QString> &status)
{
    return status && status->trimmed().toUpper() == QLatin1String("OK");
}

// The HTTP status is checked first, so a body saying OK does not rescue a 500. With 200, status
// "ERROR" and message "no code" throw "ERROR: no code"; without a message the trimming leaves
// "ERROR".
RQ7Wire::Response RQ7Wire::judge(long httpStatus, const Response &response)
{
    if (httpStatus != 200) {
        if (response.message && !response.message->isEmpty())
            throw RQ7UploadError::server(
                QStringLiteral("HTTP %1: %2").arg(QString::number(httpStatus), *response.message), int(httpStatus));
        throw RQ7UploadError::http(int(httpStatus));
    }
    if (!response.status)
        throw RQ7UploadError::server(QStringLiteral("No status in server response"));
    if (isAccepted(response.status))
        return response;
    throw RQ7UploadError::server(trimmedOfColonsAndBlanks(*response.status + QStringLiteral(": ")
                                                          + response.message.value_or(QString())));
}

QString RQ7Wire::bodyFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = base + QStringLiteral("/RQ7Bodies");
    // Done on each call, so the folder is there again even if the cache was emptied while the
    // program ran.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// Must match the name pattern built in sendBlocking, or the sweep would pass over leftover bodies.
bool RQ7Wire::isBodyFileName(const QString &name)
{
    return name.startsWith(QLatin1String("rq7-")) && name.endsWith(QLatin1String(".body"));
}

// Removes leftover body files of earlier runs. Paths are compared as text, so the folder must be
// spelled as it was for the transfers.
void RQ7Wire::sweepBodyFiles(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Held through the whole loop, so no transfer can register a path between the check and the
    // unlink.
    std::lock_guard lock(bodiesInUse().mutex);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isBodyFileName(name) && !bodiesInUse().paths.contains(path))
            ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace quil
