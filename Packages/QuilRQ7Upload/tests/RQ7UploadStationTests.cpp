#include "QuilRQ7Upload/RQ7UploadStation.h"

#include "QuilRQ7Upload/DoneUploadsModel.h"
#include "QuilRQ7Upload/RQ7DoneIndex.h"
#include "QuilRQ7Upload/RQ7UploadQueue.h"
#include "QuilRQ7Upload/RefusalRelay.h"
#include "QuilRQ7Upload/UploadFolderWatcher.h"

#include "PrefsFixture.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;
using Key = RQ7UploadPrefs::Key;
using Health = RQ7UploadHealth;
using AccountState = RQ7AccountCheck::State;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A station over fresh settings and folders, with its log read by the test.
struct StationFixture {
    test::PrefsFixture settings{QStringLiteral("test.RQ7UploadStation")};
    ManualClock clock;
    QList<std::pair<RQ7UploadLogLevel, QString>> lines;
    std::unique_ptr<RQ7UploadStation> station;

    RQ7AccountCheck::Transport accountTransport; // libcurl when unset
    RQ7Wire::Transport queueTransport;

    RQ7UploadStation &make(bool checksAccount = false, Clock *useClock = nullptr)
    {
        RQ7UploadStation::Options options;
        options.clock = useClock ? useClock : &clock;
        options.accountCheck.transport = accountTransport;
        options.queueTransport = queueTransport;
        station = std::make_unique<RQ7UploadStation>(
            settings.prefs, QStringLiteral("rq7"), checksAccount,
            [this](RQ7UploadLogLevel level, const QString &line) { lines.append({level, line}); }, options);
        return *station;
    }
    ~StationFixture()
    {
        station.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    QStringList linesStartingWith(const QString &prefix, RQ7UploadLogLevel level = RQ7UploadLogLevel::Info) const
    {
        QStringList out;
        for (const auto &[lineLevel, line] : lines) {
            if (lineLevel == level && line.startsWith(prefix))
                out << line;
        }
        return out;
    }
    QString folder(Key key) const { return settings.prefs.defaultFolderPath(key); }
};

TEST(RQ7UploadStation, AFirstStartMakesTheDefaultFoldersAndStartsPaused)
{
    StationFixture f;
    f.settings.set(Key::BaseURL, QStringLiteral("https://user:secret@rq7.example/"));
    auto &station = f.make();
    EXPECT_TRUE(QFileInfo(f.folder(Key::ForUploadFolder)).isDir());
    EXPECT_TRUE(QFileInfo(f.folder(Key::DoneFolder)).isDir());
    EXPECT_FALSE(station.wantsRunning());
    EXPECT_FALSE(station.queue().isRunning());
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Uploads: ")),
              QStringList{QStringLiteral("Uploads: factory/LOC00001 → https://rq7.example/, watching ")
                          + f.folder(Key::ForUploadFolder) + QStringLiteral(", running=false")});
    EXPECT_EQ(station.health(), Health::paused(0));
    EXPECT_TRUE(station.forUploadWatcher()->isArmed());

    // A folder the user chose is never made; its watcher keeps trying.
    StationFixture chosen;
    const QString missing = chosen.settings.root.filePath(QStringLiteral("mine/forUpload"));
    chosen.settings.set(Key::ForUploadFolder, missing);
    chosen.settings.set(Key::IsRunning, true);
    auto &other = chosen.make();
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(other.forUploadWatcher()->isRetryPending());
    EXPECT_TRUE(other.queue().isRunning());
    EXPECT_TRUE(chosen.linesStartingWith(QStringLiteral("Uploads: ")).first().endsWith(QStringLiteral("running=true")));
}

TEST(RQ7UploadStation, SettersLimitStoreAndApply)
{
    StationFixture f;
    auto &station = f.make();
    struct Case { bool photos; qint64 asked; qint64 applied; };
    const Case cases[] = {{true, 0, 1}, {true, 12, 8}, {true, 6, 6}, {false, 5, 3}, {false, -1, 1}, {false, 2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        f.lines.clear();
        if (c.photos) {
            station.setMaxConcurrentPhotos(c.asked);
            EXPECT_EQ(station.maxConcurrentPhotos(), c.applied);
            EXPECT_EQ(f.settings.defaults.value(f.settings.prefs.key(Key::MaxConcurrentPhotos)).toLongLong(), c.applied);
            EXPECT_EQ(f.linesStartingWith(QStringLiteral("Photos at once: ")),
                      QStringList{QStringLiteral("Photos at once: ") + QString::number(c.applied)});
        } else {
            station.setMaxConcurrentMovies(c.asked);
            EXPECT_EQ(station.maxConcurrentMovies(), c.applied);
            EXPECT_EQ(f.settings.prefs.maxConcurrentMovies(), c.applied);
        }
    }
    station.setImportCollision(RQ7ImportCollision::Skip);
    station.setDoneCollision(RQ7DoneCollision::Replace);
    EXPECT_EQ(station.importCollision(), RQ7ImportCollision::Skip);
    EXPECT_EQ(f.settings.prefs.importCollision(), RQ7ImportCollision::Skip);
    EXPECT_EQ(f.settings.prefs.doneCollision(), RQ7DoneCollision::Replace);

    station.setRunning(true);
    EXPECT_TRUE(f.settings.prefs.isRunning());
    EXPECT_TRUE(station.queue().isRunning());
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Uploading ")).last(), QStringLiteral("Uploading started"));
    // Another screen's switch writes the stored wish; the station follows it.
    f.settings.set(Key::IsRunning, false);
    EXPECT_FALSE(station.wantsRunning());
    EXPECT_FALSE(station.queue().isRunning());
}

TEST(RQ7UploadStation, ApplyPrefsRestartsWatchersOnlyWhenAFolderChanged)
{
    StationFixture f;
    auto &station = f.make();
    ASSERT_TRUE(test::waitFor([&] { return station.done().scanCount() == 1 && !station.done().isScanning(); }));
    const UploadFolderWatcher *watcher = station.doneWatcher();

    f.settings.set(Key::Account, QStringLiteral("  typed  "));
    station.applyPrefs();
    EXPECT_EQ(station.queue().config().account, QStringLiteral("typed"));
    EXPECT_EQ(station.doneWatcher(), watcher);
    EXPECT_EQ(station.done().scanCount(), 1);

    const QString done = f.settings.root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(done));
    writeFile(done + QStringLiteral("/A_1.jpg"));
    f.settings.set(Key::DoneFolder, done);
    station.applyPrefs();
    EXPECT_NE(station.doneWatcher(), watcher);
    EXPECT_EQ(station.doneWatcher()->path(), done);
    ASSERT_TRUE(test::waitFor([&] { return station.done().scanCount() == 2 && !station.done().isScanning(); }));
    EXPECT_EQ(station.done().fileNames(), QSet<QString>{QStringLiteral("A_1.jpg")});
}

TEST(RQ7UploadStation, FollowsEveryWriterOfTheStoredSettings)
{
    StationFixture f;
    auto &station = f.make();
    ASSERT_TRUE(test::waitFor([&] { return station.done().scanCount() == 1 && !station.done().isScanning(); }));
    const QString done = f.settings.root.filePath(QStringLiteral("restored done"));
    ASSERT_TRUE(QDir().mkpath(done));

    // A restore replaces the whole domain: its keys are applied together.
    QVariantMap restored = f.settings.defaults.persistentDomain();
    restored.insert(f.settings.prefs.key(Key::Account), QStringLiteral("restored"));
    restored.insert(f.settings.prefs.key(Key::LocationID), QStringLiteral("LOC2"));
    restored.insert(f.settings.prefs.key(Key::BaseURL), QStringLiteral("https://restored.example/"));
    restored.insert(f.settings.prefs.key(Key::DoneFolder), done);
    restored.insert(f.settings.prefs.key(Key::MaxConcurrentPhotos), 2);
    restored.insert(f.settings.prefs.key(Key::MaxConcurrentMovies), 3);
    restored.insert(f.settings.prefs.key(Key::ImportCollision), QStringLiteral("skip"));
    restored.insert(f.settings.prefs.key(Key::DoneCollision), QStringLiteral("replace"));
    f.settings.defaults.setPersistentDomain(restored);
    ASSERT_TRUE(test::waitFor([&] { return station.queue().config().account == u"restored"; }));
    const RQ7UploadConfig &config = station.queue().config();
    EXPECT_EQ(config.locationID, QStringLiteral("LOC2"));
    EXPECT_EQ(config.baseURL, QUrl(QStringLiteral("https://restored.example/")));
    EXPECT_EQ(config.maxConcurrentPhotos, 2);
    EXPECT_EQ(config.maxConcurrentMovies, 3);
    EXPECT_EQ(config.importCollision, RQ7ImportCollision::Skip);
    EXPECT_EQ(config.doneCollision, RQ7DoneCollision::Replace);
    EXPECT_EQ(station.doneWatcher()->path(), done);
    ASSERT_TRUE(test::waitFor([&] { return station.done().scanCount() == 2 && !station.done().isScanning(); }));

    // An undo writes one key back.
    f.settings.set(Key::Account, QStringLiteral("factory"));
    ASSERT_TRUE(test::waitFor([&] { return station.queue().config().account == u"factory"; }));
    EXPECT_EQ(station.queue().config().locationID, QStringLiteral("LOC2"));
}

TEST(RQ7UploadStation, AnUnreachableServiceIsAskedAgainOnlyWhileUploadsAreOn)
{
    StationFixture f;
    std::atomic<int> asked{0};
    f.accountTransport = [&](const QUrl &, CancelToken) -> RQ7AccountCheck::Answer {
        ++asked;
        throw std::runtime_error("Couldn't connect to server");
    };
    auto &station = f.make(true);
    const auto settled = [&](int checks) {
        return test::waitFor([&] {
            if (asked == checks && !station.account().isChecking()
                && station.account().state().kind == AccountState::Kind::Unreachable)
                return true;
            f.clock.advance(100ms); // the least time "checking" shows
            return false;
        });
    };
    // Minutes pass; a retry, were one due, would start on the next turn of
    // the loop and end before the next minute.
    const auto minutesPass = [&](int minutes) {
        for (int minute = 0; minute < minutes; ++minute) {
            f.clock.advance(RQ7AccountCheck::kRetry);
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone();
            ASSERT_TRUE(settled(asked));
        }
    };
    ASSERT_TRUE(settled(1)) << "one check at start";
    minutesPass(4);
    EXPECT_EQ(asked, 1) << "uploads off: no retry";

    station.setRunning(true);
    ASSERT_TRUE(settled(2)) << "switching on checks again";
    f.clock.advance(RQ7AccountCheck::kRetry);
    ASSERT_TRUE(settled(3)) << "uploads on: retried";

    station.setRunning(false);
    minutesPass(4);
    EXPECT_EQ(asked, 3);

    // A change of account is checked once, after the settling time.
    f.settings.set(Key::Account, QStringLiteral("other"));
    ASSERT_TRUE(settled(4));
    minutesPass(4);
    EXPECT_EQ(asked, 4);
}

TEST(RQ7UploadStation, HealthRules)
{
    const auto row = [](RQ7ItemKind kind, RQ7ItemState state) {
        RQ7UploadItem item;
        item.kind = kind;
        item.state = std::move(state);
        return item;
    };
    using S = RQ7ItemState;
    using K = RQ7ItemState::Kind;
    const auto photo = [&](K kind) { return row(RQ7ItemKind::Photo, S::of(kind)); };
    const QList<RQ7UploadItem> mixed{photo(K::Uploading), photo(K::Uploading), row(RQ7ItemKind::Movie, S::failed("HTTP 500")),
                                     photo(K::Queued), photo(K::WaitingForMovie), photo(K::WaitingForThumbnail),
                                     row(RQ7ItemKind::MovieThumbnail, S::of(K::Queued)), photo(K::Done)};
    const QList<RQ7UploadItem> oneSending{photo(K::Uploading), row(RQ7ItemKind::Photo, S::failed("a")),
                                          row(RQ7ItemKind::Photo, S::failed("b")), photo(K::Queued), photo(K::Queued),
                                          photo(K::Queued), photo(K::Queued)};
    const QList<RQ7UploadItem> failedOnly{row(RQ7ItemKind::Photo, S::failed("first")),
                                          row(RQ7ItemKind::Photo, S::failed("second")), photo(K::Queued)};
    const QList<RQ7UploadItem> thumbs{row(RQ7ItemKind::MovieThumbnail, S::of(K::Queued))};
    const QList<RQ7UploadItem> three{photo(K::Queued), photo(K::Queued), photo(K::Queued)};
    const auto unreachable = AccountState::unreachable(QStringLiteral("timed out"));
    const auto valid = AccountState::valid({});
    const std::optional<QString> none;
    const std::optional<QString> hold = QStringLiteral("held");
    struct Case {
        const char *name;
        QList<RQ7UploadItem> rows;
        bool running;
        std::optional<QString> hold;
        AccountState account;
        std::optional<QString> address;
        Health health;
        RQ7UploadCounts counts;
    };
    const Case cases[] = {
        {"paused", mixed, false, none, valid, none, Health::paused(6), {2, 3, 1}},
        {"held", mixed, true, hold, valid, none, Health::accountInvalid("held"), {2, 3, 1}},
        {"not https", three, true, hold, valid, QStringLiteral("https"), Health::accountInvalid("https"), {0, 3, 0}},
        {"sending", oneSending, true, none, valid, none, Health::sending(1, 6), {1, 4, 2}},
        {"failing", failedOnly, true, none, unreachable, none, Health::failing(2, "first"), {0, 1, 2}},
        {"thumbnails only", thumbs, true, none, valid, none, Health::idle(), {0, 0, 0}},
        {"unreachable", three, true, none, unreachable, none, Health::unreachable("timed out"), {0, 3, 0}},
        {"waiting", three, true, none, valid, none, Health::waitingRows(3), {0, 3, 0}},
        {"empty unreachable", {}, true, none, unreachable, none, Health::idle(), {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RQ7UploadCounts counts;
        EXPECT_EQ(RQ7UploadStation::healthOf(c.rows, c.running, c.hold, c.account, c.address, &counts), c.health);
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(RQ7UploadStation, RefusalsAreReadFromTheStatusOnly)
{
    const std::pair<int, bool> statuses[] = {{401, true}, {403, true}, {500, false}, {0, false}, {200, false}};
    for (const auto &[status, refusal] : statuses) {
        SCOPED_TRACE(status);
        EXPECT_EQ(RefusalRelay::isRefusal(status), refusal);
    }
    EXPECT_EQ(RefusalRelay::codeText(401, QStringLiteral("HTTP 401")), QStringLiteral("HTTP 401"));
    EXPECT_EQ(RefusalRelay::codeText(403, QStringLiteral("HTTP 403: no such location")),
              QStringLiteral("HTTP 403: no such location"));
}

TEST(RQ7UploadStation, HoldsAndResumes)
{
    StationFixture f;
    auto &station = f.make();
    station.setRunning(true);
    ASSERT_TRUE(station.queue().isRunning());

    station.noteRefusal(401, QStringLiteral("HTTP 401"));
    EXPECT_EQ(station.accountHold(), QStringLiteral("the server refused the account / location (HTTP 401)"));
    EXPECT_FALSE(station.queue().isRunning());
    station.noteRefusal(403, QStringLiteral("HTTP 403: gone"));
    EXPECT_EQ(station.accountHold(), QStringLiteral("the server refused the account / location (HTTP 403: gone)"));
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Uploads held: "), RQ7UploadLogLevel::Error),
              QStringList{QStringLiteral("Uploads held: the server refused the account / location (HTTP 401). Files "
                                         "wait in forUpload — fix the account / location, or press ↻ to check again.")});

    // Switching on while held stores the wish; the queue waits for the hold to lift.
    station.setRunning(false);
    station.setRunning(true);
    EXPECT_FALSE(station.queue().isRunning());
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Uploading ")).last(), QStringLiteral("Uploading started"));

    // A refusal of the current settings outlasts an unreachable service...
    station.applyAccountResult(AccountState::unreachable(QStringLiteral("down")));
    EXPECT_TRUE(station.accountHold());
    // ...but not a change of settings.
    f.settings.set(Key::Account, QStringLiteral("other"));
    station.applyPrefs();
    station.applyAccountResult(AccountState::unreachable(QStringLiteral("down")));
    EXPECT_FALSE(station.accountHold());
    EXPECT_TRUE(station.queue().isRunning());
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Uploads resumed")).size(), 1);

    // A hold from an invalid answer is lifted by an unreachable one.
    station.applyAccountResult(AccountState::invalid(QStringLiteral("unknown")));
    EXPECT_EQ(station.accountHold(), QStringLiteral("account / location not recognised (unknown)"));
    station.applyAccountResult(AccountState::unreachable(QStringLiteral("down")));
    EXPECT_FALSE(station.accountHold());
    station.applyAccountResult(AccountState::invalid(QStringLiteral("unknown")));
    station.applyAccountResult(AccountState::valid(QStringLiteral("Fair")));
    EXPECT_FALSE(station.accountHold());
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Uploads resumed")).size(), 3);
}

TEST(RQ7UploadStation, HealthFollowsItsInputsOnceAfterHalfASecond)
{
    StationFixture f;
    auto &station = f.make();
    int updates = 0;
    QObject::connect(&station, &RQ7UploadStation::healthChanged, [&] { ++updates; });
    f.clock.advance(1s);
    for (int i = 0; i < 5; ++i) {
        station.setRunning(i % 2 == 0);
        f.clock.advance(40ms);
    }
    EXPECT_EQ(station.health(), Health::paused(0));
    f.clock.advance(299ms); // 0.5 s after the first change, less a millisecond
    EXPECT_EQ(updates, 0);
    f.clock.advance(1ms);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(station.health(), Health::idle());
}

TEST(RQ7UploadStation, PlainHttpToAnotherHostSendsNothing)
{
    StationFixture f;
    f.settings.set(Key::BaseURL, QStringLiteral("http://rq7.example/"));
    f.settings.set(Key::IsRunning, true);
    auto &station = f.make();
    EXPECT_TRUE(station.wantsRunning());
    EXPECT_FALSE(station.queue().isRunning());
    EXPECT_EQ(station.health(), Health::accountInvalid(QStringLiteral("the server address must begin with https://")));

    f.settings.set(Key::BaseURL, QStringLiteral("https://rq7.example/"));
    station.applyPrefs();
    EXPECT_TRUE(station.queue().isRunning());
}

TEST(RQ7UploadStation, FileActionsRunThroughTheStation)
{
    StationFixture f;
    auto &station = f.make();
    const QString done = f.folder(Key::DoneFolder);
    const QString forUpload = f.folder(Key::ForUploadFolder);
    writeFile(done + QStringLiteral("/A_1.jpg"));
    writeFile(done + QStringLiteral("/B_1.jpg"));
    QStringList removed;
    station.setRemoveDoneFile([&](const QString &path) {
        removed << QFileInfo(path).fileName();
        QFile::remove(path);
    });
    QSignalSpy messages(&station, &RQ7UploadStation::importMessageChanged);
    QSignalSpy refreshes(&station, &RQ7UploadStation::removalRefreshCountChanged);
    const auto entry = [](const QString &name) {
        DoneUploadEntry e;
        e.id = e.fileName = name;
        return e;
    };

    test::await(station.moveToTrash({entry(QStringLiteral("A_1.jpg"))}));
    EXPECT_EQ(removed, QStringList{QStringLiteral("A_1.jpg")});
    EXPECT_EQ(station.importMessage(), QStringLiteral("Moved 1 to the Trash"));
    EXPECT_EQ(station.removalRefreshCount(), 1);
    EXPECT_EQ(refreshes.size(), 1);
    EXPECT_EQ(station.removeProgress(), std::nullopt);

    test::await(station.uploadAgain({entry(QStringLiteral("B_1.jpg"))}));
    EXPECT_EQ(station.importMessage(), QStringLiteral("Uploading B_1.jpg again"));
    EXPECT_TRUE(QFile::exists(forUpload + QStringLiteral("/B_1.jpg")));
    EXPECT_FALSE(QFile::exists(done + QStringLiteral("/B_1.jpg")));
    ASSERT_TRUE(test::waitFor([&] {
        if (!station.done().isScanning() && station.done().fileNames().isEmpty())
            return true;
        // A reload asked for while the previous scan still ran follows it
        // after the two-second spacing, on the station's clock.
        f.clock.advance(2s);
        return false;
    }));
    EXPECT_GE(messages.size(), 2);
}

TEST(RQ7UploadStation, AMovieLeftWithoutThumbnailIsFlaggedAndGetsOneMade)
{
    // The clock starts at the real time (the movie's own date is real) and outlives the station.
    ManualClock clock{QDateTime::currentDateTime()};
    StationFixture f;
    const QString movie = test::MediaFixtures::makeMovie(f.folder(Key::ForUploadFolder), QStringLiteral("C_1.mp4"),
                                                         test::MovieRecipe::sized(160, 120, 0.5));
    auto &station = f.make(false, &clock);
    const auto rowState = [&]() -> std::optional<RQ7ItemState::Kind> {
        for (const RQ7UploadItem &row : station.queue().rows()) {
            if (row.fileName == u"C_1.mp4")
                return row.state.kind;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitFor([&] { return rowState() == RQ7ItemState::Kind::WaitingForThumbnail; }));
    const QString id = station.queue().rows().first().id;
    QSignalSpy flagged(&station, &RQ7UploadStation::halfPairFlagsChanged);

    // Passes every 2 s; the half pair is flagged once it has waited 30 s.
    for (int pass = 0; pass < 15; ++pass)
        clock.advance(2s);
    EXPECT_TRUE(station.halfPairFlags().isEmpty());
    clock.advance(2s);
    EXPECT_EQ(station.halfPairFlags().value(id), RQ7HalfPairFlag::Incomplete);
    EXPECT_EQ(flagged.size(), 1);

    // The thumbnail is made once, off the main thread; the pair then stops waiting.
    ASSERT_TRUE(test::waitFor([&] {
        return !f.linesStartingWith(QStringLiteral("made a thumbnail for C_1.mp4 (it had none after 30 s)")).isEmpty();
    }));
    EXPECT_TRUE(QFile::exists(movie + QStringLiteral(".jpg")));
    ASSERT_TRUE(test::waitFor([&] { return rowState() == RQ7ItemState::Kind::Queued; }));
    clock.advance(2s);
    EXPECT_TRUE(station.halfPairFlags().isEmpty());
}

// Real folders, a real local service and the real clock, as the application runs it.
struct LiveFixture : StationFixture {
    test::HttpServer server;
    std::atomic<int> uploadStatus{200};
    std::atomic<int> accountStatus{200};

    LiveFixture()
    {
        server.respond(QStringLiteral("POST"), QStringLiteral("/upload"), [this](const auto &) {
            const int status = uploadStatus.load();
            return test::HttpServer::Response{
                status, status == 200 ? "<r><status>OK</status></r>" : "<r><message>who?</message></r>", "text/xml", {}, {}};
        });
        server.respond(QStringLiteral("GET"), QStringLiteral("/account/authorize"), [this](const auto &) {
            return test::HttpServer::Response{accountStatus.load(), "<r><event>Fair</event></r>", "text/xml", {}, {}};
        });
        settings.set(Key::BaseURL, server.baseUrl());
        settings.set(Key::IsRunning, true);
        settings.keyPassword = QStringLiteral("0a1b2c3d");
    }
    int posts() const
    {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.method == u"POST";
        return count;
    }
};

TEST(RQ7UploadStationLive, APhotoDroppedIntoForUploadGoesUpOnceAndMovesToDone)
{
    LiveFixture f;
    auto &station = f.make(true, &Clock::system());
    ASSERT_TRUE(test::waitFor([&] { return station.account().state().kind == AccountState::Kind::Valid; }));
    ASSERT_TRUE(test::waitFor([&] { return station.forUploadWatcher()->isArmed(); }));
    writeFile(f.folder(Key::ForUploadFolder) + QStringLiteral("/12345_a.jpg"), "photo");
    const QString done = f.folder(Key::DoneFolder) + QStringLiteral("/12345_a.jpg");
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(done); }, 30s));
    EXPECT_EQ(f.posts(), 1);
    ASSERT_TRUE(test::waitFor([&] { return station.done().fileNames().contains(QStringLiteral("12345_a.jpg")); }));
    ASSERT_TRUE(test::waitFor([&] { return station.health() == Health::idle(); }));
    for (const auto &[level, line] : f.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("0a1b2c3d"))) << line.toStdString();
}

TEST(RQ7UploadStationLive, ARefusedUploadHoldsTheFilesUntilACorrectedAccountIsAccepted)
{
    LiveFixture f;
    f.uploadStatus = 401;
    auto &station = f.make(false, &Clock::system());
    writeFile(f.folder(Key::ForUploadFolder) + QStringLiteral("/12345_a.jpg"), "photo");
    ASSERT_TRUE(test::waitFor([&] { return station.accountHold().has_value(); }, 30s));
    EXPECT_EQ(station.accountHold(), QStringLiteral("the server refused the account / location (HTTP 401: who?)"));
    EXPECT_FALSE(station.queue().isRunning());
    EXPECT_TRUE(QFile::exists(f.folder(Key::ForUploadFolder) + QStringLiteral("/12345_a.jpg")));
    ASSERT_TRUE(test::waitFor([&] { return station.health().kind == Health::Kind::AccountInvalid; }));

    // The corrected account is accepted by a check, and the file goes up.
    f.uploadStatus = 200;
    f.settings.set(Key::Account, QStringLiteral("corrected"));
    station.applyPrefs();
    station.account().checkNow();
    ASSERT_TRUE(test::waitFor([&] { return !station.accountHold(); }));
    ASSERT_TRUE(test::waitFor(
        [&] { return QFile::exists(f.folder(Key::DoneFolder) + QStringLiteral("/12345_a.jpg")); }, 60s));
}

TEST(RQ7UploadStationLive, TheNextUploadCarriesAnAccountWrittenByAnotherWriter)
{
    LiveFixture f;
    auto &station = f.make(false, &Clock::system());
    ASSERT_TRUE(test::waitFor([&] { return station.forUploadWatcher()->isArmed(); }));
    const auto uploadedAs = [&](const QString &name) -> QString {
        for (const auto &request : f.server.requests()) {
            if (request.parts.size() == 2 && request.parts.at(1).fileName == name)
                return QString::fromUtf8(request.parts.at(0).content);
        }
        return {};
    };
    // Written through the settings store, as a restore or an undo does; the
    // station is never told by a view.
    f.settings.set(Key::Account, QStringLiteral("restored"));
    f.settings.set(Key::LocationID, QStringLiteral("LOC2"));
    writeFile(f.folder(Key::ForUploadFolder) + QStringLiteral("/12345_a.jpg"), "photo");
    ASSERT_TRUE(test::waitFor([&] { return !uploadedAs(QStringLiteral("12345_a.jpg")).isEmpty(); }, 30s));
    const QString dataXml = uploadedAs(QStringLiteral("12345_a.jpg"));
    EXPECT_TRUE(dataXml.contains(QStringLiteral("<account>restored</account>"))) << dataXml.toStdString();
    EXPECT_TRUE(dataXml.contains(QStringLiteral("<locationid>LOC2</locationid>"))) << dataXml.toStdString();
}

TEST(RQ7UploadStationLive, QuittingDuringAnUploadEndsItsThreadBeforeTheLoopReturns)
{
    LiveFixture f;
    // The service takes the photo and never answers while the test runs.
    f.server.respond(QStringLiteral("POST"), QStringLiteral("/upload"), [](const auto &) {
        return test::HttpServer::Response{200, "<r><status>OK</status></r>", "text/xml", 10min, {}};
    });
    QTemporaryDir bodies;
    f.queueTransport.bodyFolder = bodies.path();
    auto &station = f.make(false, &Clock::system());
    const QString photo = f.folder(Key::ForUploadFolder) + QStringLiteral("/12345_a.jpg");
    writeFile(photo, QByteArray(1 << 20, 'p'));
    station.refresh();
    ASSERT_TRUE(test::waitFor([&] { return f.posts() == 1; }, 30s));
    ASSERT_EQ(RQ7Wire::transfersRunning(), 1);

    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(RQ7Wire::transfersRunning(), 0) << "no upload thread outlives the quit";
    EXPECT_TRUE(QDir(bodies.path()).isEmpty());
    EXPECT_TRUE(QFile::exists(photo)) << "it goes up at the next start";
    EXPECT_FALSE(station.queue().isRunning());
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("Quit: ")),
              QStringList{QStringLiteral("Quit: stopped 1 upload(s); their files wait in forUpload")});
}

DoneUploadEntry doneEntry(const QString &name)
{
    DoneUploadEntry entry;
    entry.id = name;
    entry.fileName = name;
    return entry;
}

// A station given a done index in the fixture's temporary folder.
std::unique_ptr<RQ7UploadStation> makeIndexed(StationFixture &f, Clock &clock, const QString &indexPath,
                                              bool checksAccount = false)
{
    RQ7UploadStation::Options options;
    options.clock = &clock;
    return std::make_unique<RQ7UploadStation>(
        f.settings.prefs, QStringLiteral("rq7"), std::make_unique<RQ7DoneIndex>(indexPath, clock), checksAccount,
        [&f](RQ7UploadLogLevel level, const QString &line) { f.lines.append({level, line}); }, options);
}

TEST(RQ7UploadStationLive, FinishedUploadsAreRecordedInTheDoneIndexUnderTheAccountTheyWentUpWith)
{
    LiveFixture f;
    f.settings.set(Key::DoneCollision, QStringLiteral("replace"));
    const QString indexPath = f.settings.root.filePath(QStringLiteral("index/done.json"));
    f.station = makeIndexed(f, Clock::system(), indexPath);
    RQ7UploadStation &station = *f.station;
    QSignalSpy revisions(&station, &RQ7UploadStation::doneIndexRevisionChanged);
    EXPECT_EQ(station.lastRecordedDoneID(), std::nullopt);
    EXPECT_EQ(station.accountLabels(), QStringList{QStringLiteral("factory / LOC00001")});
    ASSERT_TRUE(test::waitFor([&] { return station.forUploadWatcher()->isArmed(); }));

    const QString forUpload = f.folder(Key::ForUploadFolder);
    const QString done = f.folder(Key::DoneFolder);
    writeFile(forUpload + QStringLiteral("/12345_a.jpg"), "photo a");
    writeFile(forUpload + QStringLiteral("/12345_b.jpg"), "photo b");
    const auto record = [&](const char *name) { return station.doneIndex()->record(QString::fromUtf8(name)); };
    ASSERT_TRUE(test::waitFor([&] { return record("12345_a.jpg") && record("12345_b.jpg"); }, 30s));
    for (const char *name : {"12345_a.jpg", "12345_b.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(record(name)->setID, QStringLiteral("rq7"));
        EXPECT_EQ(record(name)->accountLabel(), QStringLiteral("factory / LOC00001"));
        EXPECT_LE(qAbs(record(name)->uploadedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
    EXPECT_GE(station.doneIndexRevision(), 1);
    EXPECT_EQ(station.doneIndexRevision(), revisions.size());
    EXPECT_EQ(station.lastRecordedDoneID(), station.queue().recentlyDone().first().id);
    const DoneUploadEntry entry = doneEntry(QStringLiteral("12345_a.jpg"));
    EXPECT_EQ(station.doneRecord(entry), record("12345_a.jpg"));
    // Saved within about a second.
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(indexPath) && !station.doneIndex()->isSaveScheduled(); }));
    EXPECT_EQ(RQ7DoneIndex::decode(readAll(indexPath)).value_or(QMap<QString, RQ7DoneRecord>()).size(), 2);

    // Another account, and a new photo goes up under it.
    f.settings.set(Key::Account, QStringLiteral("shop12"));
    station.applyPrefs();
    const int before = station.doneIndexRevision();
    writeFile(forUpload + QStringLiteral("/12345_c.jpg"), "photo c");
    ASSERT_TRUE(test::waitFor([&] { return record("12345_c.jpg").has_value(); }, 30s));
    EXPECT_EQ(record("12345_c.jpg")->accountLabel(), QStringLiteral("shop12 / LOC00001"));
    EXPECT_EQ(record("12345_b.jpg")->accountLabel(), QStringLiteral("factory / LOC00001"));
    EXPECT_GT(station.doneIndexRevision(), before);
    EXPECT_EQ(station.lastRecordedDoneID(), QDir::cleanPath(done + QStringLiteral("/12345_c.jpg")));

    // The newest upload sent again under yet another account: it comes back
    // to doneUpload with the same path, and its record follows.
    f.settings.set(Key::Account, QStringLiteral("shop13"));
    station.applyPrefs();
    ASSERT_TRUE(QFile::rename(done + QStringLiteral("/12345_c.jpg"), forUpload + QStringLiteral("/12345_c.jpg")));
    ASSERT_TRUE(test::waitFor([&] { return record("12345_c.jpg")->account == u"shop13"; }, 30s));
    EXPECT_EQ(station.accountLabels(),
              (QStringList{QStringLiteral("factory / LOC00001"), QStringLiteral("shop13 / LOC00001")}));
}

TEST(RQ7UploadStation, TheDoneIndexIsPrunedByTheLastFinishedListing)
{
    StationFixture f;
    const QString indexPath = f.settings.root.filePath(QStringLiteral("done.json"));
    const QDateTime now = f.clock.now().toUTC();
    QMap<QString, RQ7DoneRecord> records;
    const auto recordAt = [](const char *account, QDateTime at) {
        at.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
        return RQ7DoneRecord{QStringLiteral("rq7"), QString::fromUtf8(account), QStringLiteral("3"), at};
    };
    records.insert(QStringLiteral("kept.jpg"), recordAt("shop12", now.addDays(-30)));
    records.insert(QStringLiteral("young.jpg"), recordAt("shop12", now.addSecs(-10)));
    records.insert(QStringLiteral("gone.jpg"), recordAt("shop9", now.addSecs(-301)));
    writeFile(indexPath, RQ7DoneIndex::encode(records));
    writeFile(f.folder(Key::DoneFolder) + QStringLiteral("/kept.jpg"));

    f.station = makeIndexed(f, f.clock, indexPath);
    RQ7UploadStation &station = *f.station;
    // Nothing is pruned before a listing finished.
    EXPECT_EQ(station.doneIndex()->records().size(), 3);
    EXPECT_EQ(station.accountLabels(), (QStringList{QStringLiteral("factory / LOC00001"),
                                                    QStringLiteral("shop12 / 3"), QStringLiteral("shop9 / 3")}));
    ASSERT_TRUE(test::waitFor([&] { return station.done().isLoaded(); }));
    station.reloadDoneList(true);
    EXPECT_EQ(station.doneIndex()->records().keys(), (QStringList{QStringLiteral("kept.jpg"), QStringLiteral("young.jpg")}));
    EXPECT_EQ(station.accountLabels(), (QStringList{QStringLiteral("factory / LOC00001"), QStringLiteral("shop12 / 3")}));
    EXPECT_EQ(station.doneRecord(doneEntry(QStringLiteral("kept.jpg")))->account,
              QStringLiteral("shop12"));
    EXPECT_EQ(station.doneRecord(doneEntry(QStringLiteral("gone.jpg"))),
              std::nullopt);
    f.clock.advance(RQ7DoneIndex::kSaveDelay);
    EXPECT_EQ(RQ7DoneIndex::decode(readAll(indexPath))->size(), 2);

    // Without an index: only the current label, and no records.
    StationFixture bare;
    RQ7UploadStation &plain = bare.make();
    EXPECT_EQ(plain.doneIndex(), nullptr);
    EXPECT_EQ(plain.accountLabels(), QStringList{QStringLiteral("factory / LOC00001")});
    EXPECT_EQ(plain.doneRecord(doneEntry(QStringLiteral("kept.jpg"))), std::nullopt);
}

TEST(DoneUploadsModel, UnforcedRequestsAreSpacedAndForcedOnesAreNot)
{
    QTemporaryDir folder;
    ManualClock clock;
    DoneUploadsModel model(clock);
    const auto settled = [&](int scans) {
        return test::waitFor([&] { return model.scanCount() == scans && !model.isScanning(); });
    };

    model.requestRescan(folder.path(), 10, false);
    ASSERT_TRUE(settled(1));

    // Within the spacing: one trailing scan serves every request, with the newest folder.
    writeFile(folder.filePath(QStringLiteral("new.mp4")));
    clock.advance(500ms);
    model.requestRescan(QStringLiteral("/nowhere"), 10, false);
    model.requestRescan(folder.path(), 10, false);
    EXPECT_EQ(model.scanCount(), 1);
    clock.advance(1500ms);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(model.fileNames(), QSet<QString>{QStringLiteral("new.mp4")});

    // A forced request scans at once and the waiting trailing scan never runs.
    clock.advance(100ms);
    model.requestRescan(folder.path(), 10, false);
    model.requestRescan(folder.path(), 10, true);
    ASSERT_TRUE(settled(3));
    clock.advance(5s); // a live trailing scan would have started by now
    EXPECT_EQ(model.scanCount(), 3);
    // The cancelled trailing flow ends on the next turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace
