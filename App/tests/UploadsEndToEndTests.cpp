// The upload station as the application makes it (through the uploads
// controller, over the application's settings), sending to a local upload
// service: real folders below the test's shared folder and the real clock.
#include "JobsFixture.h"

#include "Common/StandardDefaults.h"
#include "Jobs/RecordingJobs.h"
#include "Settings/UploadsSettingsSections.h"
#include "Uploads/UploadCopyDestination.h"
#include "Uploads/UploadsController.h"

#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/DoneUploadsModel.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7Upload/UploadFolderWatcher.h>
#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMutex>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
using Key = RQ7UploadPrefs::Key;
using AccountState = RQ7AccountCheck::State;

namespace {

// An unusual string, so that finding it in a log line or in the settings file means the password
// itself was written there.
const QString kKeyPassword = QStringLiteral("kp-5e1f9a73");

// The service knows one photographer at a time; the test may change which.
class UploadService {
public:
    // The handlers call known() for each request instead of keeping a copy of the account, so
    // setKnown() changes the answers of a server that is already running.
    UploadService()
    {
        m_server.respond(QStringLiteral("GET"), QStringLiteral("/account/authorize"), [this](const HttpServer::Request &r) {
            if (r.query.value(QStringLiteral("photographer")) != known())
                return HttpServer::Response{401, "<r><msg>unknown photographer</msg></r>", "text/xml", {}, {}};
            return HttpServer::Response{200, "<r><event>Winter Fair</event></r>", "text/xml", {}, {}};
        });
        // Photos and movies have their own addresses.
        for (const char *path : {"/upload", "/upload/video"}) {
            // An account check names the photographer in its query, but an upload names it inside
            // its metadata. Once known() is studio-8, an upload still saying studio-7 gets the 401
            // with "who?", the text that ends up in the station's hold message.
            m_server.respond(QStringLiteral("POST"), QString::fromLatin1(path), [this](const HttpServer::Request &r) {
                if (!metadata(r).contains(QStringLiteral("<account>") + known() + QStringLiteral("</account>")))
                    return HttpServer::Response{401, "<r><message>who?</message></r>", "text/xml", {}, {}};
                return HttpServer::Response{200, "<r><status>OK</status></r>", "text/xml", {}, {}};
            });
        }
    }

    QString baseUrl() const { return m_server.baseUrl(); }
    void setKnown(const QString &account)
    {
        // The lock lets the test change the account while a handler reads it, whichever thread the
        // server answers on.
        QMutexLocker lock(&m_mutex);
        m_known = account;
    }
    QString known() const
    {
        QMutexLocker lock(&m_mutex);
        return m_known;
    }

    // The metadata part every upload carries first.
    static QString metadata(const HttpServer::Request &request)
    {
        // A request without a datafile part gives an empty string. That cannot contain the account
        // element, so such an upload is refused with 401.
        for (const auto &part : request.parts) {
            if (part.name == u"datafile")
                return QString::fromUtf8(part.content);
        }
        return {};
    }
    // The names of the files of each upload, in order.
    QList<QStringList> uploads() const
    {
        // Built from the requests received, not from the answers, so a refused upload counts as
        // well. The datafile part is left out, which leaves the photo, movie and thumbnail names.
        QList<QStringList> out;
        for (const auto &request : m_server.requests()) {
            if (request.method != u"POST")
                continue;
            QStringList names;
            for (const auto &part : request.parts) {
                if (part.name != u"datafile")
                    names << part.fileName;
            }
            out << names;
        }
        return out;
    }
    int accountChecks() const
    {
        // Refused checks count too. The number shows that a check reached this service, not that
        // it was accepted.
        int count = 0;
        for (const auto &request : m_server.requests())
            count += request.method == u"GET" && request.path == u"/account/authorize";
        return count;
    }
    QStringList metadataOfUploads() const
    {
        QStringList out;
        for (const auto &request : m_server.requests()) {
            if (request.method == u"POST")
                out << metadata(request);
        }
        return out;
    }

private:
    HttpServer m_server;
    mutable QMutex m_mutex;
    QString m_known = QStringLiteral("studio-7");
};

// The application's station, pointed at the local service and switched on
// as a new user would in the upload settings; put back afterwards.
class UploadsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The password, address, account and location are all stored before applyPrefs() and the
        // start, so the station does not begin to run with the values of an earlier test.
        CredentialStore().setSecret(QString::fromLatin1(UploadsController::kKeyPasswordSecret), kKeyPassword);
        set(Key::BaseURL, service.baseUrl());
        set(Key::Account, QStringLiteral("studio-7"));
        set(Key::LocationID, QStringLiteral("LOC7"));
        station.applyPrefs();
        station.setRunning(true);
        // This service answered the check (an earlier test's state may linger until then).
        ASSERT_TRUE(waitFor([&] {
            // The service is new for each test but the station is shared, so a Valid state alone
            // could come from an earlier service. The queue must run and the watcher be armed
            // because some tests write straight into forUpload and count on the file being
            // noticed.
            return service.accountChecks() > 0 && !station.account().isChecking()
                && station.account().state().kind == AccountState::Kind::Valid && !station.accountHold()
                && station.queue().isRunning() && station.forUploadWatcher()->isArmed();
        }));
    }
    void TearDown() override
    {
        // The station outlives the test while the service does not. It is stopped before its
        // address and account are taken away, and applyPrefs() then makes it let go of the local
        // address.
        station.setRunning(false);
        for (const Key key : {Key::BaseURL, Key::Account, Key::LocationID})
            defaults.remove(station.prefs().key(key));
        station.applyPrefs();
        // What a failed test left must not reach the next one.
        for (const QString &folder : {forUpload(), doneUpload()}) {
            // Takes the files directly in the two folders, hidden ones included. Subfolders and
            // what they hold stay.
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + u'/' + name);
        }
        CredentialStore().removeSecret(QString::fromLatin1(UploadsController::kKeyPasswordSecret));
    }

    // Stores the value and no more. The running station takes it up when applyPrefs() is called
    // afterwards.
    void set(Key key, const QString &value) { defaults.set(station.prefs().key(key), value); }
    // Both folders come from the queue's current configuration rather than from the settings, so
    // the tests look where the station really works. cleanPath() drops a trailing slash, which
    // lets a name be appended and the paths be compared.
    QString forUpload() const { return QDir::cleanPath(station.queue().config().forUploadFolder.toLocalFile()); }
    QString doneUpload() const { return QDir::cleanPath(station.queue().config().doneFolder.toLocalFile()); }
    // A file counts as arrived once it is in doneUpload and gone from forUpload, so a move still
    // under way does not pass. The done list is asked for the first name alone, because a movie's
    // thumbnail has no entry of its own there. The list of names must not be empty.
    bool arrived(const QStringList &names) const
    {
        for (const QString &name : names) {
            if (!QFile::exists(doneUpload() + u'/' + name) || QFile::exists(forUpload() + u'/' + name))
                return false;
        }
        return station.done().fileNames().contains(names.first());
    }
    // The key password reaches the service and nothing else: not the log, not the settings file.
    void expectKeyPasswordOnlyOnTheWire() const
    {
        // This loop checks nothing when no upload was sent, so call it after at least one has
        // arrived.
        for (const QString &metadata : service.metadataOfUploads())
            EXPECT_TRUE(metadata.contains(QStringLiteral("<keypw>") + kKeyPassword + QStringLiteral("</keypw>")));
        for (const auto &entry : log.entries())
            EXPECT_FALSE(entry.message.contains(kKeyPassword)) << entry.message.toStdString();
        QFile settingsFile(defaults.filePath());
        if (settingsFile.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(settingsFile.readAll().contains(kKeyPassword.toUtf8()));
        }
    }

    UploadService service;
    LogCapture log;
    // The settings and the station belong to the whole process, not to one test. Whatever a test
    // changes in them has to be undone in TearDown().
    UserDefaults &defaults = StandardDefaults::shared();
    RQ7UploadStation &station = UploadsController::shared().station();
};

TEST_F(UploadsEndToEnd, APhotoArrivesAsOneUploadAndMovesToDoneUpload)
{
    // Dropped into the folder by hand, or added through the station (the drop zone's way).
    struct Case {
        const char *name;
        bool throughStation;
    };
    const Case cases[] = {{"20001_a.jpg", false}, {"20002_b.jpg", true}};
    QTemporaryDir elsewhere;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Both cases send to the same service, so the uploads of earlier cases are skipped. In the
        // second case before is 1 and mid(1) leaves that case's upload alone.
        const int before = int(service.uploads().size());
        if (c.throughStation) {
            const QString picked = writeFile(elsewhere.filePath(name), "photo bytes");
            const auto result = await(station.importFiles({QUrl::fromLocalFile(picked)}));
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(station.importMessage(), QStringLiteral("Added 1"));
        } else {
            writeFile(forUpload() + u'/' + name, "photo bytes");
        }
        ASSERT_TRUE(waitFor([&] { return arrived({name}); }, 30s));
        // The whole list is compared, so a second upload of the same file or an extra file in the
        // request fails here.
        EXPECT_EQ(service.uploads().mid(before), QList<QStringList>{QStringList{name}});
    }
    expectKeyPasswordOnlyOnTheWire();
}

TEST_F(UploadsEndToEnd, APhotoAndAFolderDroppedOnTheUploadsTabArriveInDoneUpload)
{
    QTemporaryDir elsewhere;
    const QString photo = writeFile(elsewhere.filePath(QStringLiteral("20003_c.jpg")), "photo bytes");
    writeFile(elsewhere.filePath(QStringLiteral("shoot/20004_d.jpg")), "photo bytes");
    writeFile(elsewhere.filePath(QStringLiteral("shoot/20005_e.jpg")), "photo bytes");
    // The tab works over the same settings and station that SetUp() started, so what is dropped on
    // it goes through the running queue.
    UploadsSettingsSections tab(defaults, station, CredentialStore());
    auto *zone = tab.findChild<QWidget *>(QStringLiteral("rq7DropZone"));
    ASSERT_TRUE(zone);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("shoot")))});
    // The enter event comes before the drop, as in a real drag. Both events hold just a pointer to
    // mime, which therefore has to outlive them.
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    ASSERT_TRUE(drop.isAccepted());

    const QStringList names{QStringLiteral("20003_c.jpg"), QStringLiteral("20004_d.jpg"), QStringLiteral("20005_e.jpg")};
    ASSERT_TRUE(waitFor([&] { return arrived(names); }, 30s));
    // Two URLs were dropped but three files are added: the photo and the two found inside the
    // shoot folder.
    EXPECT_EQ(station.importMessage(), QStringLiteral("Added 3"));
}

TEST_F(UploadsEndToEnd, ATakesUploadCopyArrivesAsOneMovieUploadWithItsThumbnail)
{
    // The job manager's copy of a saved master into the destination fixed at record start.
    JobsFixture world;
    RecordingJobs::Setup setup = world.setup();
    // The jobs get the application's settings in place of the fixture's own, so that the copy and
    // the station agree on the upload folder.
    setup.defaults = &defaults;
    RecordingJobs jobs(setup);
    const QString master = MediaFixtures::makeMovie(world.dayFolder(), QStringLiteral("30001_m001.mp4"),
                                                    MovieRecipe::sized(160, 120, 0.5));
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The thumbnail's name is the movie's full name with .jpg added, 30001_m001.mp4.jpg. That
    // shared beginning is what ties the two files together.
    ASSERT_TRUE(picture.save(master + QStringLiteral(".jpg"), "JPEG"));
    RecordingJob job = world.job(QStringLiteral("30001"), world.store + QStringLiteral("/take.mp4"));
    const auto destination = UploadCopyDestination::resolve(defaults, QDateTime::currentDateTime());
    ASSERT_TRUE(destination.isReady()) << destination.reason().toStdString();
    // If the destination were another folder, the station would never see the copy and the wait
    // below would just run out.
    ASSERT_EQ(QDir::cleanPath(destination.destination().root), forUpload());
    job.uploadTarget = RecordingJob::UploadTarget{destination.destination().root, destination.destination().dailySubfolder,
                                                  destination.destination().site, std::nullopt};

    EXPECT_EQ(await(jobs.uploadCopy(QUrl::fromLocalFile(master), job)).problem, std::nullopt);
    const QStringList pair{QStringLiteral("30001_m001.mp4"), QStringLiteral("30001_m001.mp4.jpg")};
    ASSERT_TRUE(waitFor([&] { return arrived(pair); }, 60s)) << log.messages().join(u'\n').toStdString();
    // One request carrying two files: the thumbnail travelled with its movie and was not sent as a
    // photo of its own.
    ASSERT_EQ(service.uploads().size(), 1);
    QStringList sent = service.uploads().first();
    // The order of the files within the request is left open. After sorting, the movie comes first
    // because its name is the beginning of the thumbnail's name.
    sent.sort();
    EXPECT_EQ(sent, pair);
    expectKeyPasswordOnlyOnTheWire();
}

// SetUp() has already had studio-7 accepted, so it is the upload, not the account check, that
// meets the refusal first. The test then follows one file through the refusal, the hold and the
// second sending.
TEST_F(UploadsEndToEnd, ARefusedUploadHoldsTheFilesUntilACorrectedAccountIsAccepted)
{
    // The service no longer knows the stored photographer.
    service.setKnown(QStringLiteral("studio-8"));
    const QString photo = forUpload() + QStringLiteral("/20003_c.jpg");
    writeFile(photo, "photo bytes");
    ASSERT_TRUE(waitFor([&] { return station.accountHold().has_value(); }, 30s));
    EXPECT_EQ(station.accountHold(), QStringLiteral("the server refused the account / location (HTTP 401: who?)"));
    EXPECT_TRUE(log.messages(QStringLiteral("upload"))
                    .contains(QStringLiteral("Uploads held: the server refused the account / location (HTTP 401: who?). "
                                             "Files wait in forUpload — fix the account / location, or press ↻ to "
                                             "check again.")));
    // The hold stops the queue but leaves the user's wish to run in place. That is why uploads can
    // resume later without being switched on again.
    EXPECT_FALSE(station.queue().isRunning());
    EXPECT_TRUE(station.wantsRunning());
    ASSERT_TRUE(waitFor([&] { return station.health().kind == RQ7UploadHealth::Kind::AccountInvalid; }));
    EXPECT_TRUE(QFile::exists(photo));
    // Still one request: the refused file is not sent again while the hold lasts.
    EXPECT_EQ(service.uploads().size(), 1);

    // The user types the account the service knows; its check lifts the hold.
    set(Key::Account, QStringLiteral("studio-8"));
    // Applying the new account leads to a fresh check, which the service now accepts. The file is
    // not touched again by the test, so its arrival shows that the queue took it up by itself.
    station.applyPrefs();
    ASSERT_TRUE(waitFor([&] { return arrived({QStringLiteral("20003_c.jpg")}); }, 60s));
    EXPECT_FALSE(station.accountHold());
    EXPECT_TRUE(log.messages(QStringLiteral("upload")).contains(QStringLiteral("Uploads resumed: account / location accepted")));
    // One refused upload and one accepted, with no further attempts in between.
    EXPECT_EQ(service.uploads().size(), 2);
}

} // namespace
