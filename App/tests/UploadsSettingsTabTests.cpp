/*
 * Drives the uploads settings tab and its rows for emptying doneUpload as a user would, with keys
 * and clicks, and checks what reaches the settings, the credential store, the station and the
 * disk. Each test that needs a station builds a fixture over temporary folders first and puts the
 * widgets on top, so the widgets go before the station they refer to. Measuring, deleting and
 * scanning finish later than the click that starts them, so the tests wait for a condition. The
 * last two tests draw the tab in a window and are skipped unless Qt runs on xcb.
 */
#include "Settings/CollapsibleUploadSection.h"
#include "Settings/DoneUploadRetentionRows.h"
#include "Settings/KeyPasswordRow.h"
#include "Settings/UploadsSettingsSections.h"
#include "Common/UploadSettings.h"
#include "Uploads/UploadsController.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7UploadUIKit/RQ7Caption.h>
#include <QuilRQ7UploadUIKit/RQ7UploadAccountSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadAdvancedSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadFoldersSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadItemRow.h>
#include <QuilRQ7UploadUIKit/RQ7UploadQueueSection.h>
#include <QuilUIKit/PillTabs.h>
#include <QuilRQ7UploadUIKit/RQ7ForUploadsList.h>
#include <QuilRQ7UploadUIKit/RQ7ForUploadsModel.h>
#include <QuilRQ7Upload/DoneUploadsModel.h>
#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilUIKit/DisclosureGroup.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QGuiApplication>
#include <QImage>
#include <QSpinBox>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quil;
using Key = RQ7UploadPrefs::Key;

namespace {

// The application's settings over a fresh domain, its station over them, and
// a credential store in a temporary folder.
struct TabFixture {
    // Declared first and so destroyed last: the upload folders and the stored credentials lie
    // inside it.
    QTemporaryDir root;
    UserDefaults defaults{QStringLiteral("test.UploadsSettingsTab"), UserDefaults::Access::ReadWrite,
                          QStringList{QStringLiteral("QuilVideoAppTests")}};
    std::unique_ptr<RQ7UploadStation> station;

    TabFixture()
    {
        // The domain has a fixed name and can hold values from an earlier test, so it is emptied
        // before anything is stored.
        defaults.setPersistentDomain({});
        // Both folders are set before the station is made, which keeps it out of the default
        // folders that other tests use.
        defaults.set(QString::fromLatin1(UploadSettings::kForUploadFolderKey), root.filePath(QStringLiteral("forUpload")));
        defaults.set(QString::fromLatin1(UploadSettings::kDoneFolderKey), root.filePath(QStringLiteral("doneUpload")));
        RQ7UploadPrefs prefs = UploadsController::makePrefs(defaults);
        // Replaces the source of the key password with the temporary store. It is read at each
        // call, so a password entered later is found, and a missing one becomes an empty string.
        // The lambda holds this, so the station must not outlive the fixture.
        prefs.keyPassword = [this] { return credentials().secret(QString::fromLatin1(UploadsController::kKeyPasswordSecret)).value_or(QString()); };
        station = std::make_unique<RQ7UploadStation>(prefs, QStringLiteral("rq7"), false,
                                                     [](RQ7UploadLogLevel, const QString &) {});
    }
    ~TabFixture()
    {
        // The order matters. The station goes first so that it starts no more work, then the tasks
        // already in the pool finish, then the events they posted are delivered, all while the
        // folders and settings still exist.
        station.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
    }
    // Makes a new store over the same folder at each call. The folder is what they share, so a
    // test reads here what the tab saved through its own store.
    CredentialStore credentials() const { return CredentialStore(root.filePath(QStringLiteral("credentials"))); }
    QString doneFolder() const { return root.filePath(QStringLiteral("doneUpload")); }
};

TEST(UploadsSettingsTab, ShowsTheSectionsAsCollapsibleSectionsThatRememberTheirState)
{
    TabFixture f;
    UploadsSettingsSections tab(f.defaults, *f.station, f.credentials());
    const QStringList titles{QStringLiteral("Uploads"), QStringLiteral("Upload Folders"), QStringLiteral("Add Files"),
                             QStringLiteral("Queue"),
                             QStringLiteral("Uploads \u2014 Advanced")};
    QStringList shown;
    for (auto *group : tab.findChildren<DisclosureGroup *>())
        shown << group->objectName();
    // Looks for these sections by name and nothing more, so their order is not checked and a
    // further section does not fail the test.
    for (const auto &title : titles) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(shown.contains(QStringLiteral("uploadSection.") + title));
    }
    auto *folders = tab.findChild<DisclosureGroup *>(QStringLiteral("uploadSection.Upload Folders"));
    ASSERT_TRUE(folders);
    // Never touched: open. The retention rows sit inside the folders section.
    EXPECT_TRUE(folders->isExpanded());
    EXPECT_TRUE(folders->findChild<QPushButton *>(QStringLiteral("deleteUploadedNow")));
    EXPECT_TRUE(tab.findChild<DisclosureGroup *>(QStringLiteral("uploadSection.Uploads \u2014 Advanced"))
                    ->findChild<QLineEdit *>(QStringLiteral("keyPassword")));

    folders->setExpanded(false);
    // The fallback is true, the opposite of what is expected, so this passes only if false was
    // really stored.
    EXPECT_FALSE(f.defaults.boolValue(CollapsibleUploadSection::expandedKey(QStringLiteral("Upload Folders")), true));
    // A second tab over the same settings stands for opening the window again. The Uploads section
    // is still open there, so the state is kept per title.
    UploadsSettingsSections again(f.defaults, *f.station, f.credentials());
    EXPECT_FALSE(again.findChild<DisclosureGroup *>(QStringLiteral("uploadSection.Upload Folders"))->isExpanded());
    EXPECT_TRUE(again.findChild<DisclosureGroup *>(QStringLiteral("uploadSection.Uploads"))->isExpanded());
}

TEST(UploadsSettingsTab, TheKeyPasswordIsKeptOnlyInTheCredentialStore)
{
    TabFixture f;
    UploadsSettingsSections tab(f.defaults, *f.station, f.credentials());
    auto *field = tab.findChild<QLineEdit *>(QStringLiteral("keyPassword"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), KeyPasswordRow::placeholder(false));
    // The tests' session bus runs no keyring: the tab says where the password is kept.
    auto *notice = tab.findChild<RQ7Caption *>(QStringLiteral("keyPasswordKeptInFile"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), KeyPasswordRow::fileKeepingNotice());
    EXPECT_FALSE(notice->isHidden());

    QTest::keyClicks(field, QStringLiteral("0a1b2c3d"));
    // Typing alone keeps nothing.
    EXPECT_FALSE(f.credentials().secret(QString::fromLatin1(UploadsController::kKeyPasswordSecret)));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.credentials().secret(QString::fromLatin1(UploadsController::kKeyPasswordSecret)),
              QStringLiteral("0a1b2c3d"));
    // The test never calls applyPrefs() itself: pressing Return both stores the password and
    // brings it into the running station.
    EXPECT_EQ(f.station->queue().config().keypw, QStringLiteral("0a1b2c3d"));
    // The field never shows it again; the settings only say that one is set.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(), KeyPasswordRow::placeholder(true));
    EXPECT_TRUE(KeyPasswordRow::keyPasswordIsSet.read(f.defaults));
    // Writes pending changes out first. Without this the file could lack the password merely
    // because nothing had been written yet.
    f.defaults.sync();
    for (const auto &value : f.defaults.dictionaryRepresentation())
        EXPECT_FALSE(value.toString().contains(QStringLiteral("0a1b2c3d")));
    QFile settingsFile(f.defaults.filePath());
    if (settingsFile.open(QIODevice::ReadOnly))
        EXPECT_FALSE(settingsFile.readAll().contains("0a1b2c3d"));
    // Leaving an empty field keeps the one stored.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The field was emptied after Return, so storing its text on focus loss would replace the
    // password with nothing.
    QCoreApplication::sendEvent(field, &out);
    EXPECT_EQ(f.credentials().secret(QString::fromLatin1(UploadsController::kKeyPasswordSecret)),
              QStringLiteral("0a1b2c3d"));
    // Nor is it on this process's command line.
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains("0a1b2c3d"));
}

TEST(UploadsSettingsTab, AccountAndServerReachTheStationOnlyWhenCommitted)
{
    TabFixture f;
    UploadsSettingsSections tab(f.defaults, *f.station, f.credentials());
    auto *account = tab.findChild<QLineEdit *>(QStringLiteral("account"));
    auto *server = tab.findChild<QLineEdit *>(QStringLiteral("server"));
    ASSERT_TRUE(account && server);
    // Selects what the field already holds, so that typing replaces it instead of adding to it.
    account->selectAll();
    QTest::keyClicks(account, QStringLiteral("shop"));
    EXPECT_NE(f.station->queue().config().account, QStringLiteral("shop"));
    QTest::keyClick(account, Qt::Key_Return);
    EXPECT_EQ(f.station->queue().config().account, QStringLiteral("shop"));

    server->selectAll();
    QTest::keyClicks(server, QStringLiteral("http://uploads.example/"));
    QTest::keyClick(server, Qt::Key_Return);
    EXPECT_TRUE(f.station->addressProblem());
    // The tab is never shown here, so isVisible() would be false for all its children. isHidden()
    // tells whether the widget itself was hidden.
    EXPECT_FALSE(tab.findChild<QWidget *>(QStringLiteral("serverProblem"))->isHidden());
}

TEST(DoneUploadRetentionRows, TitlesAndLines)
{
    // A default-constructed QLocale is a copy of the current default, kept so it can be put back
    // at the end. The expected texts need a fixed locale, since the thousands comma and the
    // decimal point depend on it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using Measure = RetentionSweeps::Measure;
    // Without a measurement the title asks without numbers. Sizes use steps of 1000, not 1024:
    // 1234 bytes become 1.2 kB and 2100000 become 2.1 MB. Exactly one file takes the singular.
    const std::pair<std::optional<Measure>, QString> titles[] = {
        {std::nullopt, QStringLiteral("Delete uploaded items?")},
        {Measure{0, 0}, QStringLiteral("Delete 0 uploaded files (0 bytes) from doneUpload?")},
        {Measure{1, 1234}, QStringLiteral("Delete 1 uploaded file (1.2 kB) from doneUpload?")},
        {Measure{1234, 2100000}, QStringLiteral("Delete 1,234 uploaded files (2.1 MB) from doneUpload?")},
    };
    for (const auto &[totals, title] : titles)
        EXPECT_EQ(DoneUploadRetentionRows::confirmationTitle(totals), title);
    EXPECT_EQ(DoneUploadRetentionRows::outcomeLine({3, 1234, std::nullopt}, QStringLiteral("/d")),
              QStringLiteral("Delete uploaded now: deleted 3 file(s), 1.2 kB from /d"));
    // With a reason present, the line gives that reason and leaves out the counts and the folder.
    EXPECT_EQ(DoneUploadRetentionRows::outcomeLine({0, 0, QStringLiteral("refused \u2014 why")}, QStringLiteral("/d")),
              QStringLiteral("Delete uploaded now: skipped \u2014 refused \u2014 why"));
    QLocale::setDefault(previous);
}

TEST(DoneUploadRetentionRows, MeasuresAsksAndEmptiesDoneUpload)
{
    TabFixture f;
    QDir().mkpath(f.doneFolder() + QStringLiteral("/day"));
    // One file at the top, one in a subfolder and one hidden file. The confirmation below speaks
    // of 2 files: the subfolder is searched and .DS_Store is not counted.
    for (const char *name : {"/a.jpg", "/day/b.mp4", "/.DS_Store"}) {
        QFile file(f.doneFolder() + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    DoneUploadRetentionRows rows(f.defaults, *f.station);
    auto *stepper = rows.findChild<QSpinBox *>(UploadSettings::deleteDoneAfterDays.key());
    ASSERT_TRUE(stepper);
    EXPECT_EQ(stepper->text(), QStringLiteral("1 day"));
    stepper->stepDown();
    EXPECT_EQ(stepper->text(), QStringLiteral("never"));
    // The value goes from 1 to 0 and stays there on the second step, so 0 is the lower end and is
    // shown as "never".
    stepper->stepDown();
    EXPECT_EQ(stepper->value(), 0);

    rows.deleteNowButton()->click();
    // The question appears some time after the click, because the folder has to be measured before
    // its title can give numbers.
    ASSERT_TRUE(test::waitFor([&] { return rows.confirmation() != nullptr; }));
    EXPECT_TRUE(rows.confirmation()->text().startsWith(QStringLiteral("Delete 2 uploaded files (")));
    // Cancel deletes nothing.
    rows.confirmation()->findChild<QAbstractButton *>(QStringLiteral("cancel"))->click();
    ASSERT_TRUE(test::waitFor([&] { return rows.confirmation() == nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(f.doneFolder() + QStringLiteral("/a.jpg")));

    rows.deleteNowButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return rows.confirmation() != nullptr; }));
    bool finished = false;
    // Connected before the click, so the signal cannot be missed however quickly the deletion
    // ends.
    QObject::connect(&rows, &DoneUploadRetentionRows::deletionFinished, [&] { finished = true; });
    rows.confirmation()->findChild<QAbstractButton *>(QStringLiteral("delete"))->click();
    EXPECT_TRUE(rows.isDeleting());
    // The button stays off while a deletion runs, so a second one cannot be started over the
    // first.
    EXPECT_FALSE(rows.deleteNowButton()->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return finished; }));
    EXPECT_TRUE(rows.deleteNowButton()->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(f.doneFolder() + QStringLiteral("/a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(f.doneFolder() + QStringLiteral("/day/b.mp4")));
}

TEST(DoneUploadRetentionRows, ADeletionWhoseTabClosedStillLogsAndReloadsDoneUpload)
{
    test::LogCapture log;
    TabFixture f;
    QDir().mkpath(f.doneFolder());
    QFile file(f.doneFolder() + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // Waits for the first scan to end before counting. Otherwise a scan that was already running
    // could later pass for the reload after the deletion.
    ASSERT_TRUE(test::waitFor([&] { return f.station->done().isLoaded() && !f.station->done().isScanning(); }));
    const int scans = f.station->done().scanCount();

    auto rows = std::make_unique<DoneUploadRetentionRows>(f.defaults, *f.station);
    rows->deleteNowButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return rows->confirmation() != nullptr; }));
    // Hold the pool, so the deletion is surely still running when the tab goes.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    // With a single thread, taken by a task that waits on an empty semaphore, the deletion can be
    // queued but cannot begin until release() is called.
    pool.setMaxThreadCount(1);
    QSemaphore release;
    pool.start([&release] { release.acquire(); });
    rows->confirmation()->findChild<QAbstractButton *>(QStringLiteral("delete"))->click();
    EXPECT_TRUE(rows->isDeleting());
    rows.reset(); // the settings window closes before the deletion ends
    release.release();
    // The blocking task refers to the local semaphore, so the pool must be finished before this
    // test returns. By then the deletion has run as well, without its rows.
    pool.waitForDone();
    // The pool is shared by the whole process, and later tests would otherwise run on one thread.
    pool.setMaxThreadCount(threads);

    // Stops before the size and the folder, so the match depends neither on the locale nor on the
    // temporary path.
    const QString line = QStringLiteral("Delete uploaded now: deleted 1");
    ASSERT_TRUE(test::waitFor([&] {
        const QStringList lines = log.messages(QStringLiteral("upload"));
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(line); });
    }));
    // A higher scan count proves that the folder was read again after the deletion. Waiting for
    // the scan to end makes the total below the new one.
    ASSERT_TRUE(test::waitFor([&] { return f.station->done().scanCount() > scans && !f.station->done().isScanning(); }));
    EXPECT_FALSE(QFileInfo::exists(f.doneFolder() + QStringLiteral("/a.jpg")));
    EXPECT_EQ(f.station->done().totalCount(), 0);
}

} // namespace

namespace {

// The tab as a real X server draws it. With QUIL_SHOT_DIR set, the pictures are
// kept there as uploads-tab-*.png for people to look at.
TEST(UploadsSettingsTabOnX11, DrawsEverySectionInAWindow)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server";
    TabFixture f;
    f.defaults.set(f.station->prefs().key(Key::Account), QStringLiteral("shop12"));
    f.defaults.set(f.station->prefs().key(Key::BaseURL), QStringLiteral("http://uploads.example/"));
    f.station->applyPrefs();
    QScrollArea window;
    window.setWidgetResizable(true);
    // The scroll area takes ownership of the tab. The window is declared after the fixture, so
    // both are gone before the station is.
    window.setWidget(new UploadsSettingsSections(f.defaults, *f.station, f.credentials()));
    window.resize(720, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shot = [&window](const QString &name) {
        QCoreApplication::processEvents();
        // Takes the pixels from the screen itself, which is why the window has to be exposed
        // first.
        const QImage image = window.screen()->grabWindow(window.winId()).toImage();
        // Something is drawn: the section titles' row is not one flat colour.
        bool drawn = false;
        // Compares the pixels of row 18 with its leftmost one and stops at the first difference.
        // An empty image has width 0, so the loop never runs and the check fails as it should.
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = image.pixel(x, 18) != image.pixel(0, 18);
        EXPECT_TRUE(drawn) << name.toStdString();
        const QString folder = qEnvironmentVariable("QUIL_SHOT_DIR");
        if (!folder.isEmpty())
            image.save(folder + QStringLiteral("/uploads-tab-") + name + QStringLiteral(".png"));
    };
    shot(QStringLiteral("open"));
    window.widget()->findChild<DisclosureGroup *>(QStringLiteral("uploadSection.Uploads"))->setExpanded(false);
    shot(QStringLiteral("account-collapsed"));
}

// The queue section inside the tab, against a local service that refuses one
// photo and holds the others' answers: sending rows with their progress, a
// failing row counting down, waiting rows, then doneUpload and its select
// mode. Pictures go to $QUIL_SHOT_DIR when set.
TEST(UploadsSettingsTabOnX11, DrawsTheQueueListsWithSendingFailingAndDoneRows)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server";
    test::HttpServer server; // outlives the station, whose uploads it holds
    const auto answer = [](const test::HttpServer::Request &request) {
        test::HttpServer::Response response;
        response.contentType = "text/xml";
        // An upload with a file whose name starts with F01 gets its 500 at once, so its row can
        // fail and count down to another attempt.
        for (const auto &part : request.parts) {
            if (part.fileName.startsWith(u"F01")) {
                response.status = 500;
                response.body = "<response><status>FAIL</status><message>server busy</message></response>";
                return response;
            }
        }
        response.body = "<response><status>OK</status></response>";
        // Five minutes is longer than the waits in this test, so the accepted uploads stay in the
        // sending state while the pictures are taken.
        response.delay = std::chrono::minutes(5);
        return response;
    };
    server.respond(QStringLiteral("POST"), QStringLiteral("/upload"), answer);
    server.respond(QStringLiteral("POST"), QStringLiteral("/upload/video"), answer);
    TabFixture f;
    // A failed ASSERT_TRUE in here leaves the lambda and not the test, so the test would go on
    // without that picture.
    const auto picture = [](const QString &path, QColor colour) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(image.save(path));
    };
    const QString forUpload = f.root.filePath(QStringLiteral("forUpload"));
    const QString done = f.doneFolder();
    picture(forUpload + QStringLiteral("/F01_1.jpg"), Qt::darkRed);
    // Makes P02_1.jpg to P40_1.jpg, 39 photos, which is more rows than the window can show at
    // once. The hue moves on by 9 degrees each time, so neighbouring thumbnails can be told apart.
    for (int i = 2; i <= 40; ++i)
        picture(forUpload + QStringLiteral("/P%1_1.jpg").arg(i, 2, 10, QLatin1Char('0')), QColor::fromHsv(i * 9 % 360, 160, 220));
    test::MediaFixtures::makeMovie(forUpload, QStringLiteral("M01_1.mp4"), test::MovieRecipe::sized(160, 120, 0.5));
    picture(forUpload + QStringLiteral("/M01_1.mp4.jpg"), Qt::darkCyan);
    for (int i = 1; i <= 6; ++i)
        picture(done + QStringLiteral("/D%1_1.jpg").arg(i), QColor::fromHsv(i * 50 % 360, 200, 200));
    test::MediaFixtures::makeMovie(done, QStringLiteral("V1_1.mp4"), test::MovieRecipe::sized(160, 120, 0.5));
    picture(done + QStringLiteral("/V1_1.mp4.jpg"), Qt::darkGreen);

    f.defaults.set(f.station->prefs().key(Key::Account), QStringLiteral("shop12"));
    f.defaults.set(f.station->prefs().key(Key::BaseURL), server.baseUrl());
    f.station->applyPrefs();
    f.station->setRunning(true);
    // The files were there before the station was started, so the queue is asked to list the
    // folder instead of waiting for a change in it.
    f.station->queue().requestRelist();

    QScrollArea window;
    window.setWidgetResizable(true);
    auto *tab = new UploadsSettingsSections(f.defaults, *f.station, f.credentials());
    window.setWidget(tab);
    // Closes the sections above and below so that the queue has room in a window 560 pixels high.
    for (const char *title : {"Uploads", "Upload Folders", "Uploads \u2014 Advanced"})
        tab->findChild<DisclosureGroup *>(QStringLiteral("uploadSection.") + QString::fromUtf8(title))->setExpanded(false);
    auto *section = tab->findChild<RQ7UploadQueueSection *>();
    ASSERT_TRUE(section);
    window.resize(760, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A failed row counts only when its next attempt has a time, since without one there would be
    // no countdown to draw.
    const auto rowsIn = [&](RQ7ItemState::Kind kind) {
        int count = 0;
        for (const RQ7UploadItem &item : f.station->queue().rows())
            count += item.state.kind == kind && (kind != RQ7ItemState::Kind::Failed || item.nextAttempt);
        return count;
    };
    // Two or more rows sending at once, next to one that failed, is the mixture the picture should
    // show.
    ASSERT_TRUE(test::waitFor([&] { return rowsIn(RQ7ItemState::Kind::Failed) == 1 && rowsIn(RQ7ItemState::Kind::Uploading) >= 2; },
                              std::chrono::seconds(60)));
    const auto shot = [&window](const QString &name, QWidget *area = nullptr) {
        QCoreApplication::processEvents();
        // Rendered afresh, so the picture holds what the widgets show now.
        const QImage image = (area ? area : static_cast<QWidget *>(&window))->grab().toImage();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        const QString folder = qEnvironmentVariable("QUIL_SHOT_DIR");
        if (!folder.isEmpty())
            image.save(folder + QStringLiteral("/queue-") + name + QStringLiteral(".png"));
    };
    ASSERT_TRUE(section->forUploadsList()->model().isCountingDown());
    shot(QStringLiteral("forUploads"));
    // A second later the failing row's countdown has moved on.
    const QString before = RQ7UploadItemRow::status(f.station->queue().rows().first(), std::nullopt, std::nullopt,
                                                    QDateTime::currentDateTime()).text;
    ASSERT_TRUE(test::waitFor([&] {
        return RQ7UploadItemRow::status(f.station->queue().rows().first(), std::nullopt, std::nullopt,
                                        QDateTime::currentDateTime()).text != before;
    }));
    // The failing row waits first in its group: scrolled to, under the pinned "Waiting" header.
    RQ7ForUploadsModel &model = section->forUploadsList()->model();
    // The row is looked up by file name because the line it stands on in the list need not be its
    // place in the queue.
    for (int line = 0; line < model.rowCount(); ++line) {
        if (model.line(line).row.item.fileName == u"F01_1.jpg")
            section->forUploadsList()->view()->scrollTo(model.index(line), QAbstractItemView::PositionAtCenter);
    }
    shot(QStringLiteral("failing-countdown"), section->forUploadsList());

    section->setListTab(QStringLiteral("doneUploads"));
    // Seven entries from eight files: D1 to D6 and the movie V1, whose thumbnail is not listed
    // separately. The tabs must also have stopped sliding, or the picture would catch them
    // halfway.
    ASSERT_TRUE(test::waitFor([&] { return f.station->done().entries().size() == 7 && !section->tabs()->isSliding(); }));
    shot(QStringLiteral("doneUploads"));
    section->setSelecting(true);
    section->toggle(QStringLiteral("D2_1.jpg"));
    section->toggle(QStringLiteral("V1_1.mp4"));
    shot(QStringLiteral("select"));
    // The movie counts as one selected entry although it has a thumbnail file beside it.
    EXPECT_EQ(section->selectedEntries().size(), 2);
}

} // namespace
