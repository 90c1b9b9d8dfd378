/*
 * Flags movies and thumbnails that have waited too long for their other half, and tries to make
 * the thumbnail a movie lacks. A timed loop, begun by start(), calls refreshHalfPairs(), which
 * ages the waiting rows and publishes their flags. A flagged movie starts attempt(), which leaves
 * the file work to a background thread and then asks for a relist or records the failure. The
 * collections kept by url are pruned against the current rows on each pass, so an item that stops
 * waiting and later waits again starts afresh.
 */
#include "QuilRQ7Upload/RQ7HalfPairWatch.h"

#include "QuilRQ7Upload/RQ7ThumbnailSibling.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/ImageGenerator.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/PlatformError.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

namespace quil {

RQ7HalfPairWatch::RQ7HalfPairWatch(Rows rows, std::function<void()> requestRelist, Log log, Clock &clock,
                                   QObject *parent)
    : QObject(parent)
    , m_rows(std::move(rows))
    , m_requestRelist(std::move(requestRelist))
    , m_log(std::move(log))
    , m_clock(clock)
{
}

RQ7HalfPairWatch::~RQ7HalfPairWatch() = default;

void RQ7HalfPairWatch::log(RQ7UploadLogLevel level, const QString &line) const
{
    if (m_log)
        m_log(level, line);
}

void RQ7HalfPairWatch::start()
{
    m_watch.start([this](CancelToken token) { return watch(std::move(token)); });
}

QCoro::Task<> RQ7HalfPairWatch::watch(CancelToken token)
{
    // The sleep comes first, so the first pass runs one interval after start(). Cancelling the
    // token ends the loop through the exception thrown by the sleep.
    for (;;) {
        try {
            co_await m_clock.sleep(kPassInterval, token);
        } catch (const CancellationError &) {
            co_return;
        }
        refreshHalfPairs();
    }
}

void RQ7HalfPairWatch::setFlags(QHash<QString, RQ7HalfPairFlag> flags)
{
    // Passes rebuild the flags from nothing, so this comparison is what keeps an unchanged result
    // from signalling listeners every interval.
    if (m_flags == flags)
        return;
    m_flags = std::move(flags);
    Q_EMIT halfPairFlagsChanged();
}

void RQ7HalfPairWatch::refreshHalfPairs()
{
    const QDateTime now = m_clock.now();
    QHash<QString, RQ7ItemKind> halves;
    for (const RQ7UploadItem &row : m_rows()) {
        if (row.state.kind == RQ7ItemState::Kind::WaitingForMovie
            || row.state.kind == RQ7ItemState::Kind::WaitingForThumbnail)
            halves.insert(row.id, row.kind);
    }
    // Forgetting urls that no longer wait resets their age and allows a new thumbnail attempt
    // should they wait again.
    m_firstSeen.removeIf([&](const auto &seen) { return !halves.contains(seen.key()); });
    m_thumbnailTried.removeIf([&](const QString &url) { return !halves.contains(url); });
    m_thumbnailFailed.removeIf([&](const QString &url) { return !halves.contains(url); });

    QHash<QString, RQ7HalfPairFlag> flags;
    for (auto it = halves.cbegin(); it != halves.cend(); ++it) {
        const QString &url = it.key();
        // The first pass that meets a url stores the current time; later passes read that time
        // back and store it unchanged.
        const QDateTime firstSeen = m_firstSeen.value(url, now);
        m_firstSeen.insert(url, firstSeen);
        QDateTime modified = QFileInfo(url).lastModified();
        if (!modified.isValid())
            modified = firstSeen;
        // A file still being written, or dated ahead of the clock, waits
        // from its last change.
        const QDateTime reference = std::max(firstSeen, std::min(modified, now));
        // Seen at 0 s, changed at 40 s and checked at 60 s, a file has waited 20 s. A file changed
        // long before it was seen counts from when it was seen. A date in the future is capped to
        // now, which gives an age of zero.
        if (reference.msecsTo(now) < std::chrono::milliseconds(kHalfPairTime).count())
            continue;
        // Remembered failures are read here, or the next pass would turn CantMakeThumbnail back
        // into Incomplete.
        flags.insert(url, m_thumbnailFailed.contains(url) ? RQ7HalfPairFlag::CantMakeThumbnail
                                                          : RQ7HalfPairFlag::Incomplete);
        // Only a movie can supply its missing half. It is marked as tried before the attempt
        // starts, so later passes neither start a second one alongside it nor repeat a failed one
        // while the row still waits.
        if (it.value() == RQ7ItemKind::Movie && !m_thumbnailTried.contains(url)) {
            m_thumbnailTried.insert(url);
            makeMissingThumbnail(url);
        }
    }
    setFlags(std::move(flags));
}

void RQ7HalfPairWatch::makeMissingThumbnail(const QString &movie)
{
    // Attempts that ended leave their holders behind; drop those first.
    std::erase_if(m_attempts, [](const auto &attempt) { return !attempt.second->isRunning(); });
    auto task = std::make_unique<AsyncTask>();
    task->start([this, movie](CancelToken token) { return attempt(movie, std::move(token)); });
    m_attempts[movie] = std::move(task);
}

// The parameters are taken by value because a coroutine outlives the call that started it, and
// references could dangle after the first suspension.
QCoro::Task<> RQ7HalfPairWatch::attempt(QString movie, CancelToken token)
{
    // The background work captures the path and not the watch, so it can finish after the watch is
    // gone.
    auto make = [movie] { return makeThumbnail(movie); };
    const ThumbnailResult result = co_await runInBackground(std::move(make));
    if (token.isCancelled())
        co_return; // the watch went; the file may be written, nothing else happens
    const QString name = QFileInfo(movie).fileName();
    switch (result.kind) {
    case ThumbnailResult::Kind::Made:
        log(RQ7UploadLogLevel::Info, QStringLiteral("made a thumbnail for ") + name + QStringLiteral(" (it had none after ")
                                         + QString::number(kHalfPairTime.count()) + QStringLiteral(" s)"));
        // The flag is not cleared here; it drops out on a later pass, once the row no longer
        // waits.
        m_requestRelist();
        break;
    case ThumbnailResult::Kind::AlreadyThere:
        m_requestRelist();
        break;
    case ThumbnailResult::Kind::Failed:
        log(RQ7UploadLogLevel::Error,
            QStringLiteral("can't make a thumbnail for ") + name + QStringLiteral(": ") + result.reason);
        m_thumbnailFailed.insert(movie);
        // The row may have stopped waiting while the work ran, in which case no flag is added and
        // the next pass also drops the recorded failure.
        if (m_flags.contains(movie)) {
            auto flags = m_flags;
            flags.insert(movie, RQ7HalfPairFlag::CantMakeThumbnail);
            setFlags(std::move(flags));
        }
        break;
    }
}

bool RQ7HalfPairWatch::hasThumbnail(const QString &folder, const QString &movieName)
{
    return RQ7ThumbnailSibling::find(folder, movieName).has_value();
}

// Checks for a thumbnail, takes a frame, writes it under a temporary name, checks again and
// renames it into place. Each failure after the temporary file was created removes that file.
RQ7HalfPairWatch::ThumbnailResult RQ7HalfPairWatch::makeThumbnail(const QString &moviePath)
{
    using Kind = ThumbnailResult::Kind;
    const QFileInfo movie(moviePath);
    const QString folder = movie.absolutePath();
    const QString name = movie.fileName();
    if (hasThumbnail(folder, name))
        return ThumbnailResult::of(Kind::AlreadyThere);

    QImage picture;
    try {
        const MediaAsset asset = MediaAsset::open(moviePath);
        // An unknown duration becomes NaN and fails the isfinite test, so such a movie uses time
        // zero, as does one shorter than a second, such as a 0.8 s clip.
        const double seconds = asset.duration().isValid() ? asset.duration().seconds() : NAN;
        const MediaTime at = std::isfinite(seconds) && seconds >= 1.0 ? MediaTime(600, 600) : MediaTime::zero();
        ImageGenerator generator(moviePath, ImageGenerator::Orientation::Upright);
        generator.setMaximumSize(QSize(kMaximumThumbnailSide, kMaximumThumbnailSide));
        picture = generator.image(at, CancelToken());
    } catch (const PlatformError &error) {
        return ThumbnailResult::failed(error.description());
    } catch (const std::exception &error) {
        return ThumbnailResult::failed(QString::fromUtf8(error.what()));
    }

    // Hidden beside the movie, so that nothing picks up a half-written thumbnail.
    const QString temporary = folder + QStringLiteral("/.") + name + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
    // The movie's own extension stays in the name: clip.mov gets clip.mov.jpg, the double
    // extension by which RQ7Naming tells a thumbnail from a photo.
    const QString target = folder + QLatin1Char('/') + name + QStringLiteral(".jpg");
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return ThumbnailResult::failed(QStringLiteral("can't write in ") + QFileInfo(folder).fileName());
        // Flushing here and checking the error after closing catches writes that fail late, as on
        // a full disk, before the file gets its final name.
        const bool written = picture.save(&file, "jpeg", kJpegQuality) && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            QFile::remove(temporary);
            return ThumbnailResult::failed(QStringLiteral("can't write the JPEG"));
        }
    }
    // A thumbnail may have arrived while the frame was decoded. The rename alone would not notice
    // one ending in .jpeg, since it refuses only its own target name.
    if (hasThumbnail(folder, name)) {
        QFile::remove(temporary);
        return ThumbnailResult::of(Kind::AlreadyThere);
    }
    try {
        FileSystem::rename(temporary, target, FileSystem::Overwrite::Refuse);
    } catch (const PlatformError &error) {
        QFile::remove(temporary);
        // Another writer can still take the name between the check and the rename; that counts as
        // a thumbnail found, not as a failure.
        if (hasThumbnail(folder, name))
            return ThumbnailResult::of(Kind::AlreadyThere);
        return ThumbnailResult::failed(error.description());
    }
    return ThumbnailResult::of(Kind::Made);
}

} // namespace quil
