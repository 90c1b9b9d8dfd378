// Customer IDs from the scanner (keys through the window system into a real
// window), the entry sheet and the companion's bus commands, on a model with
// the virtual camera.
#include "StationFixture.h"

#include "Common/StationNavigation.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QuilTestSupport/KeyedLineEdit.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

const QString kReady = QStringLiteral("System Ready…");


// Sends the keys to the native window instead of the widget, so they take the path of real key
// presses and a key monitor can see them. The window must have been shown before, since
// windowHandle() may be null until then. A "\r" becomes the Return key that ends a code. Other
// characters must be in Latin-1, because toLatin1() gives 0 for the rest.
void type(QWidget *window, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        else
            QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
}

// Every file under `root`, so a test can tell that nothing new was written.
QStringList filesUnder(const QString &root)
{
    // Hidden files are included, and the list is sorted so that two snapshots compare equal
    // whatever order the file system returns. Just the paths are compared: a file that grows
    // between two snapshots makes no difference.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

struct HostileID {
    const char *what;
    QString id;
};

// IDs that the bus commands have to refuse. The rules differ from those for a scan: "a/b" is
// refused here, while a scanned code with a "/" is read as a web address and cut to its last
// piece. Blanks are refused here too, but a blank scan is silently ignored.
const QList<HostileID> &hostileIDs()
{
    static const QList<HostileID> ids{
        {"parent folder", QStringLiteral("../x")},
        {"separator", QStringLiteral("a/b")},
        {"control character", QStringLiteral("C1\aC2")},
        {"format character", QStringLiteral("C1\u200BC2")},
        {"ten kilobytes", QString(10 * 1024, QLatin1Char('A'))},
        {"dot dot", QStringLiteral("..")},
        {"empty", QString()},
        {"blanks", QStringLiteral("  \t ")},
    };
    return ids;
}

} // namespace

TEST(CameraStationScanner, KeysStillReachTheFocusedFieldWhileACodeIsAssembledAndEscapeStartsOver)
{
    StationFixture s;
    // Set before start(), which installs the key monitor when it finds the setting on.
    s.set("preDoAllowBarcodeScan", true);
    s.set("prefDesiredCamera", CaptureDeviceDiscovery::virtualCameraID());
    s.set("prefCaptureVideoSize", QStringLiteral("320x240"));
    s.set("prefCaptureFrameRate", 15);
    await(s.model->start());
    ASSERT_NE(s.model->keyMonitor(), nullptr);

    QWidget window;
    // The layout makes the field a child of the window, which deletes it, so it needs no delete of
    // its own.
    auto *field = new KeyedLineEdit;
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Escape must drop the "ZZ" collected so far, or the code would arrive as "ZZC42". The field
    // is not affected by that: it keeps "ZZ" and gets the new characters too, so its text is
    // "ZZC42" while the customer is "C42".
    type(&window, QStringLiteral("ZZ"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    type(&window, QStringLiteral("C42\r"));
    ASSERT_TRUE(waitFor([&] { return s.model->session().customerCode() == QStringLiteral("C42"); }));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("CustomerID=[C42]"));
    EXPECT_EQ(field->text(), QStringLiteral("ZZC42"));
    EXPECT_TRUE(field->keys.contains(Qt::Key_Escape));
    EXPECT_TRUE(field->keys.contains(Qt::Key_Return));

    // Stopped, the station takes no scanner input; the field still gets every key.
    s.model->stop();
    EXPECT_EQ(s.model->keyMonitor(), nullptr);
    // A customer that stays the same cannot be waited for, so the pending events are processed
    // once to give a late code the chance to arrive before the check.
    type(&window, QStringLiteral("D7\r"));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("C42"));
    EXPECT_EQ(field->text(), QStringLiteral("ZZC42D7"));
}

TEST(CameraStationScanner, WithoutTheSettingNoMonitorIsInstalled)
{
    StationFixture s;
    // The setting is not stored in this test, so its absence has to count as off even when the
    // installation is called directly.
    s.model->installKeyMonitor();
    EXPECT_EQ(s.model->keyMonitor(), nullptr);
}

TEST(CameraStationScanner, TurningTheSettingOnOrOffTakesEffectInTheRunningStation)
{
    StationFixture s;
    s.set("prefDesiredCamera", CaptureDeviceDiscovery::virtualCameraID());
    s.set("prefCaptureVideoSize", QStringLiteral("320x240"));
    s.set("prefCaptureFrameRate", 15);
    s.set("preDoAllowBarcodeScan", true);
    EXPECT_EQ(s.model->keyMonitor(), nullptr) << "not before the station starts";
    // Turned off again so that start() runs with the setting off, and the monitor seen later can
    // come only from the change made while the station runs.
    s.set("preDoAllowBarcodeScan", false);
    await(s.model->start());
    EXPECT_EQ(s.model->keyMonitor(), nullptr);

    s.set("preDoAllowBarcodeScan", true);
    ASSERT_NE(s.model->keyMonitor(), nullptr);
    QWidget window;
    auto *field = new KeyedLineEdit;
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Proves that a monitor installed late really assembles codes, beyond the pointer being set.
    type(&window, QStringLiteral("C9\r"));
    ASSERT_TRUE(waitFor([&] { return s.model->session().customerCode() == QStringLiteral("C9"); }));

    s.set("preDoAllowBarcodeScan", false);
    EXPECT_EQ(s.model->keyMonitor(), nullptr);
    s.model->stop();
    // The setting was turned off before stop(), so this is a real change from off to on. Setting
    // the same value again might not reach the model at all and would prove nothing.
    s.set("preDoAllowBarcodeScan", true);
    EXPECT_EQ(s.model->keyMonitor(), nullptr) << "a stopped station takes no scanner input";
}

TEST(CameraStationScanner, AScannedCodeWhileIdleSetsTheCustomerOrAsksFirst)
{
    struct Case {
        const char *what;
        QString scanned;
        bool prompt;
        QString expectedCustomer; // "OLD" when it stays
        QString expectedStatus;   // empty: unchanged
        QString question;         // empty: none
    };
    // A refused ID is quoted by its first 40 characters with its full length, so 10240 characters
    // still give a status of 106 characters.
    const QString refusedLong = QStringLiteral("Refused customer ID [") + QString(40, QLatin1Char('A')) +
                                QStringLiteral("… (10240 characters)]: it cannot name a movie");
    // Customer codes are compared without regard to case or outer blanks, so " old " is the
    // customer already set and the status stays. The scanner's control characters are stripped,
    // and of a web address the last piece of the path is kept without the query: "/t/AB12?x=1"
    // gives "AB12". The literal "\x02" "C7\x03" is split because a hex escape takes in all the hex
    // digits that follow, so "\x02C7" would be read as one character.
    const Case cases[] = {
        {"new code", QStringLiteral("C9"), false, QStringLiteral("C9"), QStringLiteral("CustomerID=[C9]"), {}},
        {"same customer in other case", QStringLiteral(" old "), false, QStringLiteral("OLD"), {}, {}},
        {"scanner control keys", QStringLiteral("\x02" "C7\x03"), false, QStringLiteral("C7"), QStringLiteral("CustomerID=[C7]"), {}},
        {"code in a web address", QStringLiteral("https://quil.example/t/AB12?x=1"), false, QStringLiteral("AB12"),
         QStringLiteral("CustomerID=[AB12]"), {}},
        // A "/" makes the code a web address: its last piece is the code, never a path.
        {"relative path", QStringLiteral("../x"), false, QStringLiteral("x"), QStringLiteral("CustomerID=[x]"), {}},
        {"blank", QStringLiteral("  "), false, QStringLiteral("OLD"), {}, {}},
        {"dot dot", QStringLiteral(".."), false, QStringLiteral("OLD"),
         QStringLiteral("Refused customer ID [..]: it cannot name a movie"), {}},
        {"ten kilobytes", QString(10 * 1024, QLatin1Char('A')), false, QStringLiteral("OLD"), refusedLong, {}},
        {"asks when told to", QStringLiteral("C9"), true, QStringLiteral("OLD"), {}, QStringLiteral("Confirm Scanned ID")},
        {"asks for the same customer too", QStringLiteral("OLD"), true, QStringLiteral("OLD"), {},
         QStringLiteral("Confirm Scanned ID")},
    };
    StationFixture s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.set("preDoPromptToConfirmScan", c.prompt);
        s.model->session().begin(QStringLiteral("OLD"));
        s.model->setConfirmation(std::nullopt);
        // Every row starts with the customer OLD, no open question and a status text of its own.
        // The unknown bus action is a simple way to set that text, so "unchanged" cannot be
        // confused with a status left by the row before.
        const QString before = QStringLiteral("before ") + QString::fromLatin1(c.what);
        s.model->busUnknownAction(before);
        s.model->handleScannedCode(c.scanned);
        EXPECT_EQ(s.model->session().customerCode(), c.expectedCustomer);
        EXPECT_EQ(s.model->statusText(), c.expectedStatus.isEmpty()
                                             ? QStringLiteral("Ignored unknown bus action [") + before + QLatin1Char(']')
                                             : c.expectedStatus);
        const auto question = s.model->confirmation();
        EXPECT_EQ(question ? question->title : QString(), c.question);
        if (question) {
            // The question quotes the code as it was scanned, and the customer stays OLD for as
            // long as it is open.
            EXPECT_EQ(question->message, QStringLiteral("Start recording for [") + c.scanned + QStringLiteral("]?"));
            EXPECT_EQ(question->confirmTitle, QStringLiteral("Start Recording"));
        }
    }
}

TEST(CameraStationScanner, ConfirmingAScannedIDStartsThroughTheUsualChecks)
{
    StationFixture s;
    s.set("preDoPromptToConfirmScan", true);
    // A movie from today is what makes the start ask a second question, so the confirmation of a
    // scan is shown not to skip that check.
    s.leaveMovies(QStringLiteral("C5"), 1);
    s.model->handleScannedCode(QStringLiteral("C5"));
    ASSERT_TRUE(s.model->confirmation());
    // Confirming sets the customer before the callback returns, but the next question comes later.
    // The wait therefore looks for its title, since having some question open would not tell the
    // two apart.
    s.model->confirmation()->onConfirm();

    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("C5"));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("CustomerID=[C5]"));
    // A customer with a movie today is asked again, as at Start.
    ASSERT_TRUE(waitFor([&] {
        return s.model->confirmation() && s.model->confirmation()->title == QStringLiteral("Customer [C5] already has 1 movie");
    }));
}

TEST(CameraStationScanner, AScanDuringATakeAsksAndOnlyAConfirmedOneStopsItWithoutTail)
{
    StationFixture s;
    s.runCapture();
    // A tail of five seconds would wait on the manual clock and show up as a sleeper. That makes
    // the count of 0 below meaningful: without this setting there would be no tail to skip.
    s.set("prefAdditionalRecordingInSeconds", 5);
    s.model->session().begin(QStringLiteral("A1"));
    s.model->beginRecording();
    ASSERT_TRUE(s.model->capture().isRecording());
    LogCapture log;

    // The same customer in other case. While idle such a scan is ignored, but during a take it
    // offers to stop the recording.
    s.model->handleScannedCode(QStringLiteral("a1"));
    ASSERT_TRUE(s.model->confirmation());
    EXPECT_EQ(s.model->confirmation()->title, QStringLiteral("WARNING — Do you want to STOP the current recording?"));
    EXPECT_EQ(s.model->confirmation()->message, QStringLiteral("This is the same customer as the current recording."));
    EXPECT_EQ(s.model->confirmation()->confirmTitle, QStringLiteral("STOP Current Recording"));

    // The first question is still open. The new scan replaces it, and until the answer both the
    // take and its customer stay as they are.
    s.model->handleScannedCode(QStringLiteral("B2"));
    ASSERT_TRUE(s.model->confirmation());
    EXPECT_EQ(s.model->confirmation()->title, QStringLiteral("WARNING — Stop the existing recording first?"));
    EXPECT_EQ(s.model->confirmation()->message,
              QStringLiteral("A recording for [A1] is in progress; scanned [B2]."));
    EXPECT_TRUE(s.model->capture().isRecording());
    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("A1"));

    // Waits for frames first, so that the stop ends a take that has something in it.
    ASSERT_TRUE(s.framesRecorded());
    s.model->confirmation()->onConfirm();
    // The new customer is in place at once, while the stopped take may still be finishing; its end
    // is awaited last.
    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("B2"));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("CustomerID=[B2]"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Stop requested: scan of [B2] confirmed")));
    EXPECT_EQ(s.clock.sleeperCount(), 0) << "no tail";
    ASSERT_TRUE(s.ended());
}

TEST(CameraStationEntry, SubmitValidatesTheNameAndStartsWithIt)
{
    StationFixture s;
    s.model->setShowEntrySheet(true);
    // Blanks alone, a folder reference and a name of 200 characters are refused alike: the sheet
    // stays open with its message and no customer is set.
    for (const QString &bad : {QStringLiteral("   "), QStringLiteral(".."), QString(200, QLatin1Char('N'))}) {
        SCOPED_TRACE(bad.left(10).toStdString());
        s.model->setEntryText(bad);
        s.model->submitEntry();
        EXPECT_EQ(s.model->entryErrorMessage(), QStringLiteral("Please Enter A Valid Name..."));
        EXPECT_TRUE(s.model->showEntrySheet());
        EXPECT_FALSE(s.model->session().hasCustomer());
    }

    s.leaveMovies(QStringLiteral("Ann Lee"), 1);
    // The outer blanks and the control character are removed and the inner blank stays, which
    // gives "Ann Lee", the name the movie above was left under. The submit also has to clear the
    // error that the last refused name set.
    s.model->setEntryText(QStringLiteral("  Ann Lee\x01 "));
    s.model->submitEntry();
    EXPECT_EQ(s.model->entryErrorMessage(), std::nullopt);
    EXPECT_FALSE(s.model->showEntrySheet());
    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("CustomerID=[Ann Lee]"));
    ASSERT_TRUE(waitFor([&] {
        return s.model->confirmation() &&
               s.model->confirmation()->title == QStringLiteral("Customer [Ann Lee] already has 1 movie");
    }));
}

TEST(CameraStationBus, SetCustomerKeepsTheFolderAndStartsOnlyWithAutoStart)
{
    StationFixture s;
    s.leaveMovies(QStringLiteral("Q1"), 1);
    LogCapture log;
    const QString folder = s.f.masters + QStringLiteral("/20260115");

    s.set("prefAutoStartRecording", false);
    // The customer has a movie today, so a start would ask a question. That none is open
    // afterwards shows that the command only set the customer.
    s.model->busSetCustomerID(QStringLiteral(" Q1 "), folder);
    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("Q1"));
    // The expected value is in parentheses because the macro would otherwise take the comma inside
    // the braces as the start of another argument.
    EXPECT_EQ(s.model->quilDayFolder(), (CameraStationModel::QuilDayFolder{QStringLiteral("Q1"), folder}));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("CustomerID=[Q1] (from QUIL)"));
    EXPECT_FALSE(s.model->confirmation());

    s.set("prefAutoStartRecording", true);
    QWidget station;
    StationNavigation::shared().setStationWindow(&station);
    station.show();
    StationNavigation::hideStationWindow(&station);
    // The ID is the same as before but comes without a folder. The folder of the earlier command
    // must be dropped, not carried over to this one.
    s.model->busSetCustomerID(QStringLiteral("Q1"), std::nullopt);
    StationNavigation::showStationWindow();
    EXPECT_EQ(s.model->quilDayFolder(), std::nullopt);
    // The take is requested even with the window hidden: Q1 has a movie, so Start asks.
    ASSERT_TRUE(waitFor([&] {
        return s.model->confirmation() && s.model->confirmation()->title == QStringLiteral("Customer [Q1] already has 1 movie");
    }));
    // Compares the whole list, so each command has to log exactly one line, in order, and the
    // second has to mention the hidden window.
    EXPECT_EQ(log.messages(QStringLiteral("bus")),
              (QStringList{QStringLiteral("QUIL SetCustomerID [Q1] — auto-start off"),
                           QStringLiteral("QUIL SetCustomerID [Q1] — auto-start on: starting the take (station window hidden)")}));
}

TEST(CameraStationBus, HostileOrBlankIDsAreRefusedAndChangeNothing)
{
    StationFixture s;
    s.runCapture();
    s.set("prefAutoStartRecording", false);
    const QString folder = s.f.masters + QStringLiteral("/20260115");
    // OLD is set with auto-start off so that this command starts nothing. It is turned on
    // afterwards, so that an ID accepted by mistake would not go unnoticed for want of the
    // setting.
    s.model->busSetCustomerID(QStringLiteral("OLD"), folder);
    s.set("prefAutoStartRecording", true);
    s.model->beginRecording();
    ASSERT_TRUE(s.model->capture().isRecording());
    // Taken after the recording has begun, so a file that the take has already created is part of
    // the comparison.
    const QStringList mastersBefore = filesUnder(s.f.masters);
    LogCapture log;

    for (const HostileID &hostile : hostileIDs()) {
        SCOPED_TRACE(hostile.what);
        // Each ID goes through both commands. The folder "/tmp" sent along must be refused with
        // the ID: the one stored for OLD has to remain.
        for (const bool sitting : {false, true}) {
            if (sitting)
                s.model->busNewCustomerSitting(hostile.id);
            else
                s.model->busSetCustomerID(hostile.id, QStringLiteral("/tmp"));
            EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("OLD"));
            EXPECT_EQ(s.model->quilDayFolder(), (CameraStationModel::QuilDayFolder{QStringLiteral("OLD"), folder}));
            EXPECT_TRUE(s.model->statusText().startsWith(QStringLiteral("Refused "))) << qPrintable(s.model->statusText());
            // The status must stay short even for the ID of 10240 characters, so it cannot quote
            // that ID in full.
            EXPECT_LE(s.model->statusText().size(), 120);
            EXPECT_FALSE(s.model->confirmation());
            EXPECT_TRUE(s.model->capture().isRecording()) << "a refused sitting stops no take";
        }
    }
    // Eight IDs through two commands make 16 refusals, one log line for each.
    EXPECT_EQ(log.messages(QStringLiteral("bus")).filter(QStringLiteral(" refused: Refused ")).size(), 2 * hostileIDs().size());
    EXPECT_EQ(filesUnder(s.f.masters), mastersBefore);
    EXPECT_EQ(s.model->stopReason(), std::nullopt);
}

TEST(CameraStationBus, ANewSittingOfAnotherCustomerStopsTheTakeWithoutTail)
{
    StationFixture s;
    s.runCapture();
    s.set("prefAdditionalRecordingInSeconds", 5);
    s.model->session().begin(QStringLiteral("S1"));
    // Puts a known text into the status, so that the next command can be seen to change nothing:
    // "s1" is the customer S1 in other case, and a sitting for the same customer is ignored.
    s.model->busUnknownAction(QStringLiteral("x"));
    s.model->busNewCustomerSitting(QStringLiteral("s1"));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Ignored unknown bus action [x]"));

    s.model->beginRecording();
    ASSERT_TRUE(s.framesRecorded());
    // Created after the recording has begun, so the list compared below holds just what the two
    // commands log. The start command must add nothing to it, and the sitting adds one stop
    // request.
    LogCapture log;
    s.model->busStartRecording(); // during a take: nothing
    s.model->busNewCustomerSitting(QStringLiteral("S2"));
    EXPECT_EQ(s.model->session().customerCode(), QStringLiteral("S2"));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("CustomerID=[S2] (new sitting)"));
    // The setting asks for five more seconds, but a new sitting stops the take at once, so nothing
    // waits on the clock.
    EXPECT_EQ(s.clock.sleeperCount(), 0);
    EXPECT_EQ(log.messages(QStringLiteral("camera")), QStringList{QStringLiteral("Stop requested: QUIL new sitting [S2]")});
    ASSERT_TRUE(s.ended());
}

TEST(CameraStationBus, StopAndStatusCommandsFollowTheTake)
{
    StationFixture s;
    s.runCapture();
    s.set("prefInterfaceWithQuil", true);
    s.model->session().begin(QStringLiteral("T1"));
    BusPeer peer;
    for (const char *name : {"quilXNotification", "NotificationQuilVideoRecordingDidBegin", "NotificationQuilVideoRecordingDidEnd"})
        peer.observe(QString::fromLatin1(name));
    const QString us = QString::number(QCoreApplication::applicationPid());
    // What this process said, in order (other test processes share the bus).
    const auto said = [&] {
        QStringList seen;
        for (const auto &n : peer.received()) {
            if (n.name == StationBus::kMessageName)
                seen << n.userInfo.value(QStringLiteral("action")).toString();
            else if (n.object == us)
                seen << n.name;
        }
        return seen;
    };

    // Marks the status before a stop with no take running, which has to leave it as it is.
    s.model->busUnknownAction(QStringLiteral("y"));
    s.model->busStopRecording();
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Ignored unknown bus action [y]"));
    s.model->busGetStatus();
    ASSERT_TRUE(waitFor([&] { return said().contains(QStringLiteral("NotificationQuilVideoRecordingDidEnd")); }));
    // Checked without waiting once the end notification is there, so the answer
    // "statusNotRecording" is expected to have arrived before it.
    EXPECT_TRUE(said().contains(QStringLiteral("statusNotRecording")));

    s.model->beginRecording();
    ASSERT_TRUE(s.framesRecorded());
    // Answers to the first query are already in the list. Only what comes after this length is
    // searched, so the second query has to bring its own.
    const int before = int(said().size());
    s.model->busGetStatus();
    ASSERT_TRUE(waitFor([&] {
        const QStringList now = said().mid(before);
        return now.contains(QStringLiteral("statusIsRecording")) &&
               now.contains(QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    }));

    s.model->busStopRecording();
    // Recording ends in two steps: the command returns with the status at "Finishing…", and the
    // end of the take is awaited separately.
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Finishing…"));
    ASSERT_TRUE(s.ended());
}

TEST(CameraStationBus, ABurnRequestAsksToSwitchToTheSalesStation)
{
    StationFixture s;
    s.model->busBurnVideoInWrongMode();
    ASSERT_TRUE(s.model->confirmation());
    EXPECT_EQ(s.model->confirmation()->title, QStringLiteral("WARNING — WRONG Mode?"));
    EXPECT_EQ(s.model->confirmation()->message, QStringLiteral("burnVideo is only handled in Sales Station mode."));
    EXPECT_EQ(s.model->confirmation()->confirmTitle, QStringLiteral("Switch To Sales Station Mode"));
    // Asking must not change the mode by itself. The setting is still absent while the question is
    // open, and confirming is what stores the 2.
    EXPECT_FALSE(s.f.defaults.value(QStringLiteral("prefStartupMode")).isValid());
    s.model->confirmation()->onConfirm();
    EXPECT_EQ(s.f.defaults.value(QStringLiteral("prefStartupMode")), QVariant(2));
}
