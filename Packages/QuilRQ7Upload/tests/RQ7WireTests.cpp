/*
 * Tests the upload protocol from several sides: the multipart body as written to disk and as
 * received by a server, the judging of answers, the thinning of progress reports, and what stays
 * behind after a failure. Fixture supplies the input files and the expected bodies, compared byte
 * for byte. That comparison works only because a counter replaces the transport's UUID source, so
 * an upload meant to match a golden body must be the first to draw from it. Uploads are
 * coroutines, awaited to their end except in the stall test, and their failures arrive as
 * RQ7UploadError. Several tests finish by checking that the body folder is empty.
 */
#include "QuilRQ7Upload/RQ7ProgressDelegate.h"
#include "QuilRQ7Upload/RQ7UploadError.h"
#include "QuilRQ7Upload/RQ7Wire.h"

#include "UploadServerProcess.h"

#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <sys/stat.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

using quil::test::readFile;

// The account and the location hold characters that XML reserves, so missing escaping shows up as
// a difference from kDataXml. Only the base URL varies between tests. The upload paths have no
// leading slash; joined to the base URL they become the /upload and /upload/video that the servers
// see.
RQ7UploadConfig configFor(const QString &baseUrl)
{
    // The values are matched to the members by position. Two neighbours of the same type can be
    // swapped without a compile error, so a new member of the config must be added here at the
    // same place as in its declaration.
    return RQ7UploadConfig{QUrl(baseUrl),
                           QStringLiteral("acct&co"),
                           QStringLiteral("loc<1>"),
                           QStringLiteral("0a1b2c3d"),
                           QStringLiteral("upload"),
                           QStringLiteral("upload/video"),
                           QStringLiteral("imgfile"),
                           QStringLiteral("videofile"),
                           {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")},
                           4,
                           2,
                           QUrl::fromLocalFile(QStringLiteral("/tmp/forUpload")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/doneUpload")),
                           30.0,
                           2.0,
                           3.0,
                           0.5,
                           RQ7ImportCollision::Duplicate,
                           RQ7DoneCollision::KeepBoth};
}

// Creates or overwrites a file and gives it a known modification time. The default time is the
// capturetime of kDataXml: the upload calls are handed no time, only the file, so the golden
// bodies match only while this default and that line agree. Failures are reported with EXPECT
// because the ASSERT macros cannot be used in a function that returns a value.
QString writeFile(const QString &path, const QByteArray &content,
                  const QDateTime &modified = QDateTime(QDate(2024, 3, 9), QTime(17, 5, 42)))
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The time is set in a second step, after the content is written and closed, since a later
    // write would move it again. ReadWrite opens the file without truncating it; WriteOnly would
    // empty it here.
    QFile touched(path);
    EXPECT_TRUE(touched.open(QIODevice::ReadWrite));
    EXPECT_TRUE(touched.setFileTime(modified, QFileDevice::FileModificationTime));
    return path;
}

// Fixed UUIDs: the boundary's first, the body file's second, and so on.
std::function<QString()> fixedUuids()
{
    // The counter sits behind a shared pointer, so copies of the returned function go on counting
    // together instead of each starting anew.
    auto next = std::make_shared<std::atomic<int>>(0);
    // The increment comes before the formatting, so the first value ends in 000000000001: the
    // number 1 in base 10, padded with zeros to 12 digits.
    return [next] { return QStringLiteral("00000000-0000-0000-0000-%1").arg(++*next, 12, 10, QLatin1Char('0')); };
}

// The expected metadata document for code 12345 and the values of configFor. The order of the
// elements, the line breaks and the newline after the closing tag all count, since it is compared
// as bytes and also embedded in both golden bodies.
const QByteArray kDataXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                            "<data>\n"
                            "<account>acct&amp;co</account>\n"
                            "<locationid>loc&lt;1&gt;</locationid>\n"
                            "<code>12345</code>\n"
                            "<keypw>0a1b2c3d</keypw>\n"
                            "<metadata>QuilRQ7Upload</metadata>\n"
                            "<capturetime>2024-03-09 17:05:42</capturetime>\n"
                            "</data>\n";

// Input files, their contents and a transport for one test. The temporary folders are removed with
// the fixture, so an upload must have ended before the fixture goes out of scope.
struct Fixture {
    QTemporaryDir folder;
    QString photo, movie, thumb;
    // The content imitates the start of a delimiter line, CR LF and two dashes included, and holds
    // a NUL, so a body that is scanned or cut as text would differ. The length is given because
    // the constructor would otherwise stop at the NUL: 33 bytes precede it, and with it and the
    // last two there are 36. Change the number along with the text.
    QByteArray photoBytes = QByteArray("\xff\xd8photo\r\n--QuilRQ7-not-a-boundary\x00\xff\xd9", 36);
    // 3145745 bytes, no whole number of mebibytes, so copying in blocks of a power of two up to
    // that size has to deal with a short last block.
    QByteArray movieBytes = QByteArray(3 * 1048576 + 17, '\x5a');
    QByteArray thumbBytes = "\xff\xd8thumb\xff\xd9";
    RQ7Wire::Transport transport;
    QTemporaryDir bodies;

    Fixture()
    {
        // A name holding a quote, a CR and an LF, as a dropped file may.
        photo = writeFile(folder.filePath(QStringLiteral("12345_\"q\"\r\nx.jpg")), photoBytes);
        movie = writeFile(folder.filePath(QStringLiteral("12345_m001.mp4")), movieBytes);
        thumb = writeFile(folder.filePath(QStringLiteral("12345_m001.mp4.jpg")), thumbBytes);
        // Must be in place before the first upload, as the golden bodies spell out the first value
        // of this sequence.
        transport.makeUuid = fixedUuids();
        // A folder apart from the input files, so that whatever bodyFiles finds was put there by
        // the upload or by the test itself.
        transport.bodyFolder = bodies.path();
    }

    // The whole expected request body: the metadata part, the photo part and the closing delimiter
    // with its two extra dashes. In the file name the quotes have become %22 and the CR and LF are
    // gone, so the name can neither end the quoted value early nor start a new header line.
    QByteArray goldenPhotoBody() const
    {
        // The first value of fixedUuids behind the prefix. A second upload with the same transport
        // gets another boundary, unless makeUuid is set anew.
        const QByteArray b = "QuilRQ7-00000000-0000-0000-0000-000000000001";
        return "--" + b + "\r\n"
               "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
               "Content-Type: text/xml\r\n\r\n"
            + kDataXml + "\r\n--" + b + "\r\n"
            + "Content-Disposition: form-data; name=\"imgfile\"; filename=\"12345_%22q%22x.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\n"
            + photoBytes + "\r\n--" + b + "--\r\n";
    }
    // As for the photo, but with three parts. The order is fixed: metadata, then the movie, then
    // its thumbnail under the same field name that a photo uses.
    QByteArray goldenMovieBody() const
    {
        const QByteArray b = "QuilRQ7-00000000-0000-0000-0000-000000000001";
        return "--" + b + "\r\n"
               "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
               "Content-Type: text/xml\r\n\r\n"
            + kDataXml + "\r\n--" + b + "\r\n"
            + "Content-Disposition: form-data; name=\"videofile\"; filename=\"12345_m001.mp4\"\r\n"
              "Content-Type: video/mp4\r\n\r\n"
            + movieBytes + "\r\n--" + b + "\r\n"
            + "Content-Disposition: form-data; name=\"imgfile\"; filename=\"12345_m001.mp4.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\n"
            + thumbBytes + "\r\n--" + b + "--\r\n";
    }
    QList<RQ7Wire::FilePart> photoParts() const { return {{QStringLiteral("imgfile"), photo}}; }
    // The list order is the order of the parts in the body, so the movie has to stay ahead of the
    // thumbnail to match goldenMovieBody.
    QList<RQ7Wire::FilePart> movieParts() const
    {
        return {{QStringLiteral("videofile"), movie}, {QStringLiteral("imgfile"), thumb}};
    }
    // Hidden files are listed too, so a leftover under a name with a leading dot would not go
    // unnoticed.
    QStringList bodyFiles() const { return QDir(bodies.path()).entryList(QDir::Files | QDir::Hidden); }
};

// Builds the document from the same code, time and config that the uploads use, without a server.
// The second check covers the five characters that XML reserves and shows that a letter outside
// ASCII passes through as it is.
TEST(RQ7Wire, MetadataDocumentEscapesEveryValue)
{
    const auto config = configFor(QStringLiteral("http://127.0.0.1/"));
    const auto fields = RQ7Wire::metadataFields(QStringLiteral("12345"),
                                                QDateTime(QDate(2024, 3, 9), QTime(17, 5, 42)), config);
    EXPECT_EQ(RQ7Wire::metadataXML(fields).toUtf8(), kDataXml);
    EXPECT_EQ(RQ7Wire::xmlEscaped(QStringLiteral("a&b<c>d\"e'f\u00e9")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f\u00e9"));
}

// Calls writeBody directly with the boundary spelled out, so a difference here lies in the writing
// of the body and not in its transfer.
TEST(RQ7Wire, GoldenBodiesOfAPhotoAndAMovie)
{
    Fixture f;
    const QString xml = QString::fromUtf8(kDataXml);
    const QString boundary = QStringLiteral("QuilRQ7-00000000-0000-0000-0000-000000000001");
    const QString photoBody = f.bodies.filePath(QStringLiteral("photo.body"));
    RQ7Wire::writeBody(photoBody, boundary, xml, f.photoParts());
    EXPECT_EQ(readFile(photoBody), f.goldenPhotoBody());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(photoBody).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What remains must be read and
    // write for the owner alone, because the body holds the account's key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QString movieBody = f.bodies.filePath(QStringLiteral("movie.body"));
    RQ7Wire::writeBody(movieBody, boundary, xml, f.movieParts());
    EXPECT_EQ(readFile(movieBody), f.goldenMovieBody());

    // A part whose file is gone is a file error.
    try {
        RQ7Wire::writeBody(movieBody, boundary, xml, {{QStringLiteral("imgfile"), f.folder.filePath("gone.jpg")}});
        FAIL() << "no error";
    } catch (const RQ7UploadError &error) {
        EXPECT_EQ(error.kind(), RQ7UploadError::Kind::Io);
        EXPECT_EQ(error.description(), QStringLiteral("File error: No such file or directory"));
    }
}

// The server process stores each request as a pair of files, numbered from 1: req-N.body with the
// raw body and req-N.meta with the path, the content type and, from the fourth line on, the
// headers.
TEST(RQ7Wire, TheServiceReceivesTheGoldenBytes)
{
    Fixture f;
    QTemporaryDir received;
    test::UploadServerProcess server({QStringLiteral("--record-dir"), received.path(), QStringLiteral("--answer"),
                                      QStringLiteral("<r><status>ok</status><message>stored</message></r>")});
    const auto config = configFor(server.baseUrl());

    const auto photoAnswer = test::await(RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(), config,
                                                         f.transport, {}, CancelToken()));
    EXPECT_EQ(photoAnswer.status, QStringLiteral("ok"));
    EXPECT_EQ(photoAnswer.message, QStringLiteral("stored"));
    EXPECT_EQ(readFile(received.filePath(QStringLiteral("req-1.body"))), f.goldenPhotoBody());
    EXPECT_EQ(readFile(received.filePath(QStringLiteral("req-1.meta"))).split('\n').mid(0, 2),
              (QList<QByteArray>{"/upload",
                                 "multipart/form-data; boundary=QuilRQ7-00000000-0000-0000-0000-000000000001"}));

    // The photo upload has used up the first values. Without a fresh sequence the movie's boundary
    // would not end in 1 and goldenMovieBody could not match.
    f.transport.makeUuid = fixedUuids();
    QList<std::pair<qint64, qint64>> reports;
    std::mutex mutex;
    auto progress = [&](qint64 sent, qint64 expected) {
        // The lock lets the callback run on another thread than the test body, which takes the
        // same lock before it reads the reports.
        std::lock_guard lock(mutex);
        reports << std::pair{sent, expected};
    };
    test::await(RQ7Wire::upload(f.movie, true, QStringLiteral("12345"), f.movieParts(), config, f.transport, progress,
                                CancelToken()));
    EXPECT_EQ(readFile(received.filePath(QStringLiteral("req-2.body"))), f.goldenMovieBody());
    EXPECT_TRUE(readFile(received.filePath(QStringLiteral("req-2.meta"))).startsWith("/upload/video\n"));
    // Neither body, the large one included, waits for a "100 Continue".
    for (const char *meta : {"req-1.meta", "req-2.meta"}) {
        SCOPED_TRACE(meta);
        const QList<QByteArray> lines = readFile(received.filePath(QString::fromLatin1(meta))).split('\n');
        ASSERT_GT(lines.size(), 3);
        QList<QByteArray> names;
        // Only the names are kept, in lower case, as HTTP header names do not depend on case. The
        // search for content-length shows that the headers were really read, so that the absence
        // of expect means something.
        for (const QByteArray &line : lines.mid(3))
            names << line.left(line.indexOf(':')).toLower();
        EXPECT_TRUE(names.contains("content-length"));
        EXPECT_FALSE(names.contains("expect")) << lines.mid(3).join('|').constData();
    }
    std::lock_guard lock(mutex);
    ASSERT_FALSE(reports.isEmpty());
    // Progress counts the whole multipart body, with the metadata, the part headers and the
    // thumbnail, and not just the bytes of the movie file.
    const qint64 size = f.goldenMovieBody().size();
    EXPECT_EQ(reports.last(), (std::pair<qint64, qint64>{size, size})) << "the completing report always comes";
    EXPECT_TRUE(f.bodyFiles().isEmpty());
}

// Complements the golden comparison: here a server that parses multipart requests has to find the
// three parts, so a mistake made alike in the code and in the golden text would show. Its answer
// has status as the root element, and the upload must accept that too, or await would throw.
TEST(RQ7Wire, AMultipartReaderSeesTheSameParts)
{
    Fixture f;
    test::HttpServer server;
    server.respond(QStringLiteral("POST"), QStringLiteral("/upload/video"), [](const test::HttpServer::Request &) {
        return test::HttpServer::Response{200, "<status>OK</status>", "text/xml", {}, {}};
    });
    test::await(RQ7Wire::upload(f.movie, true, QStringLiteral("12345"), f.movieParts(), configFor(server.baseUrl()),
                                f.transport, {}, CancelToken()));
    ASSERT_EQ(server.requestCount(), 1);
    const auto parts = server.requests().first().parts;
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].name, QStringLiteral("datafile"));
    EXPECT_EQ(parts[0].content, kDataXml);
    EXPECT_EQ(parts[1].name, QStringLiteral("videofile"));
    EXPECT_EQ(parts[1].contentType, QStringLiteral("video/mp4"));
    EXPECT_EQ(parts[1].content, f.movieBytes);
    EXPECT_EQ(parts[2].fileName, QStringLiteral("12345_m001.mp4.jpg"));
    EXPECT_EQ(parts[2].content, f.thumbBytes);
}

TEST(RQ7Wire, AnswersAreJudged)
{
    // One answer and its verdict. The description and httpStatus are compared only when judge
    // throws, so in accepted rows they have no effect. In refused rows httpStatus is 0 if the
    // answer came with 200, and the HTTP status otherwise.
    struct Case {
        long status;
        const char *body;
        bool accepted;
        const char *description;
        int httpStatus;
    };
    // The rows fix these rules. Tag names and the status ignore case, and blanks around the status
    // are trimmed, but OKAY is not OK. A 201 is refused even with status OK. The first message or
    // msg element wins, even an empty one, so an empty message followed by msg x gives plain ERR.
    // A status holding a nested element counts as missing, while one holding CDATA counts as
    // present but empty, hence the empty description. Elements read before the XML breaks off
    // still count.
    const Case cases[] = {
        {200, "<r><status> ok \n</status></r>", true, "", 0},
        {200, "<r><STATUS>Ok</STATUS><MSG>fine</MSG><host>h1</host></r>", true, "", 0},
        {200, "<r><status>OKAY</status></r>", false, "OKAY", 0},
        {201, "<r><status>OK</status></r>", false, "HTTP 201", 201},
        {200, "<r><status>ERR</status></r>", false, "ERR", 0},
        {200, "<r><status>ERR</status><message>bad key</message></r>", false, "ERR: bad key", 0},
        {200, "<r><status>ERR</status><message></message><msg>x</msg></r>", false, "ERR", 0},
        {200, "<r><status>ERR</status><msg>first</msg><msg>second</msg></r>", false, "ERR: first", 0},
        {200, "not xml at all", false, "No status in server response", 0},
        {200, "", false, "No status in server response", 0},
        {200, "<r><status>OK<message>inner</message></status></r>", false, "No status in server response", 0},
        {200, "<r><status><![CDATA[OK]]></status></r>", false, "", 0},
        {200, "<r><status>OK</status><broken", true, "", 0},
        {500, "<r><message></message></r>", false, "HTTP 500", 500},
        {401, "<r><message>account refused</message></r>", false, "HTTP 401: account refused", 401},
        {403, "", false, "HTTP 403", 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // A verdict is given by returning or throwing, so each branch checks that the row expected
        // it. A refused row that does not throw fails in the try block.
        try {
            RQ7Wire::judge(c.status, RQ7Wire::parseResponse(QByteArray(c.body)));
            EXPECT_TRUE(c.accepted);
        } catch (const RQ7UploadError &error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error.description(), QString::fromUtf8(c.description));
            EXPECT_EQ(error.httpStatus(), c.httpStatus);
        }
    }
    const auto parsed = RQ7Wire::parseResponse("<r><status>OK</status><MSG>m</MSG><host> h </host></r>");
    // The host is trimmed like the status: a blank on both sides of h is gone. The values stand in
    // the order status, message, host.
    EXPECT_EQ(parsed, (RQ7Wire::Response{QStringLiteral("OK"), QStringLiteral("m"), QStringLiteral("h")}));
    EXPECT_FALSE(RQ7Wire::isAccepted(std::nullopt));
}

// Times are passed in by hand, so nothing here sleeps or depends on the speed of the machine.
TEST(RQ7Wire, ProgressIsThinnedToFourReportsASecondButTheLastAlwaysPasses)
{
    QList<qint64> reported;
    RQ7ProgressDelegate delegate([&](qint64 sent, qint64) { reported << sent; });
    const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
    struct Step {
        std::chrono::milliseconds at;
        qint64 sent;
        bool passes;
    };
    // The gap is measured from the last report that passed: 249 ms is refused, 250 ms passes, and
    // the refusal in between did not restart the wait. At 300 ms only 50 ms have gone by. A
    // complete count of 100 of 100 passes at once, and again 10 ms later. At 600 ms the gap is 280
    // ms, so an incomplete count passes again.
    const Step steps[] = {{0ms, 10, true}, {100ms, 20, false}, {249ms, 30, false}, {250ms, 40, true},
                          {300ms, 50, false}, {310ms, 100, true}, {320ms, 100, true}, {600ms, 60, true}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.sent);
        EXPECT_EQ(delegate.shouldReport(step.sent, 100, t0 + step.at), step.passes);
    }
    // With a total of 0, a count at or above the total does not make the transfer complete, so the
    // time rule alone decides: 300 ms after the last step the first call is reported, 100 ms later
    // the second is not. The list holds only the 1, so shouldReport itself never ran the callback.
    delegate.bytesSent(1, 0, t0 + 900ms);
    delegate.bytesSent(2, 0, t0 + 1000ms);
    EXPECT_EQ(reported, QList<qint64>{1});
}

// The same server and the same upload are tried twice, and only the CA bundle of the transport
// changes in between, so the failure of the second try can be put down to the verification.
TEST(RQ7Wire, HttpsWithATrustedTestCaAndVerificationOtherwise)
{
    Fixture f;
    test::TestCertificates certificates;
    test::UploadServerProcess server({QStringLiteral("--cert"), certificates.certPath(), QStringLiteral("--key"),
                                      certificates.keyPath()});
    const auto config = configFor(server.baseUrl(QStringLiteral("https")));
    f.transport.caBundle = certificates.caPath();
    const auto answer = test::await(RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(), config,
                                                    f.transport, {}, CancelToken()));
    EXPECT_EQ(answer.status, QStringLiteral("OK"));

    // Without the test CA the peer is not trusted.
    f.transport.caBundle.clear();
    try {
        test::await(RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(), config, f.transport, {},
                                    CancelToken()));
        FAIL() << "an untrusted peer was accepted";
    } catch (const RQ7UploadError &error) {
        EXPECT_EQ(error.kind(), RQ7UploadError::Kind::Transport);
    }
    EXPECT_TRUE(f.bodyFiles().isEmpty());
}

TEST(RQ7Wire, PlainHttpGoesOnlyToLoopback)
{
    Fixture f;
    // The first address is reserved for documentation and is not loopback. The second is loopback,
    // but its scheme is refused all the same. The third carries a password.
    for (const char *url : {"http://192.0.2.1/", "ftp://127.0.0.1/", "http://user:pw@example.test/"}) {
        SCOPED_TRACE(url);
        try {
            test::await(RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(),
                                        configFor(QString::fromUtf8(url)), f.transport, {}, CancelToken()));
            FAIL() << "sent in clear";
        } catch (const RQ7UploadError &error) {
            EXPECT_EQ(error.kind(), RQ7UploadError::Kind::Transport);
            // The message has to point to https, yet must not repeat the password of the URL or
            // the key of the config, since error texts end up in logs and on screens.
            EXPECT_TRUE(error.description().contains(QLatin1String("https")));
            EXPECT_FALSE(error.description().contains(QLatin1String("pw")));
            EXPECT_FALSE(error.description().contains(QLatin1String("0a1b2c3d")));
        }
    }
    EXPECT_TRUE(f.bodyFiles().isEmpty());
}

TEST(RQ7Wire, AStalledTransferIsGivenUpAfterTheLowSpeedTime)
{
    Fixture f;
    test::UploadServerProcess server({QStringLiteral("--stall")});
    // Shortened so that the test ends soon; the wait further down allows 60 s for it, which leaves
    // room for a slow machine.
    f.transport.photoLowSpeedTime = 1s;
    bool done = false;
    std::optional<RQ7UploadError> failure;
    // A coroutine, so the ASSERT macros with their plain return cannot be used inside; it records
    // the outcome for the test body to check. Its captures live in the lambda object, which
    // therefore has to outlive the task. An exception of another type would leave done false, and
    // the last wait would fail.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(),
                                     configFor(server.baseUrl()), f.transport, {}, CancelToken());
        } catch (const RQ7UploadError &error) {
            failure = error;
        }
        done = true;
    };
    // The task starts running at this call and is kept, not awaited, so that the test can look at
    // the body folder during the transfer.
    auto task = run();
    // While it waits, the body lies in the private folder, readable by its owner only.
    ASSERT_TRUE(test::waitFor([&] { return !f.bodyFiles().isEmpty() || done; }));
    // If the upload has already ended, its body file is gone and there is no first entry to take.
    if (!done) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(f.bodies.filePath(f.bodyFiles().first())).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    ASSERT_TRUE(test::waitFor([&] { return done; }, 60s));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), RQ7UploadError::Kind::Transport);
    EXPECT_TRUE(failure->description().contains(QLatin1String("too slow"))) << failure->description().toStdString();
    EXPECT_TRUE(f.bodyFiles().isEmpty());
}

// Takes three ways in which a body file could be left over: an answer that refuses, a connection
// that fails, and a process that ended before it could clean up.
TEST(RQ7Wire, RefusalsAndTransportErrorsLeaveNoBodyBehind)
{
    Fixture f;
    test::UploadServerProcess refusing({QStringLiteral("--status"), QStringLiteral("401"), QStringLiteral("--answer"),
                                        QStringLiteral("")});
    try {
        test::await(RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(),
                                    configFor(refusing.baseUrl()), f.transport, {}, CancelToken()));
        FAIL();
    } catch (const RQ7UploadError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("HTTP 401"));
        EXPECT_EQ(error.httpStatus(), 401);
    }
    EXPECT_TRUE(f.bodyFiles().isEmpty());

    // Nothing listens on port 9 of loopback.
    try {
        test::await(RQ7Wire::upload(f.photo, false, QStringLiteral("12345"), f.photoParts(),
                                    configFor(QStringLiteral("http://127.0.0.1:9/")), f.transport, {}, CancelToken()));
        FAIL();
    } catch (const RQ7UploadError &error) {
        EXPECT_EQ(error.kind(), RQ7UploadError::Kind::Transport);
    }
    EXPECT_TRUE(f.bodyFiles().isEmpty());

    // A body file left by a killed process goes with the sweep.
    writeFile(f.bodies.filePath(QStringLiteral("rq7-LEFT.body")), "keypw");
    writeFile(f.bodies.filePath(QStringLiteral("other.txt")), "x");
    // The sweep chooses by name: the rq7 body file goes, while a file of another name in the same
    // folder must stay.
    RQ7Wire::sweepBodyFiles(f.bodies.path());
    EXPECT_EQ(f.bodyFiles(), QStringList{QStringLiteral("other.txt")});
}

} // namespace
