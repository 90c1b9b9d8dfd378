/*
 * Checks the upload status light from its pure rules up to the widget on screen. The first tests
 * feed a status to static functions and compare lamp state, texts, bubbles and buttons; the next
 * ones cover how a folder error becomes a message and how a listing that hangs is given up. The
 * view tests then put a light on a host widget, change its status or click in its popover, and
 * read the results from counters, labels and captured log lines. Time comes from a manual clock,
 * so periods and timeouts pass only when a test advances it, while listings that run on other
 * threads are waited for.
 */
#include "QuilRQ7UploadUIKit/FolderAccessCheck.h"
#include "QuilRQ7UploadUIKit/FolderAccessProblem.h"
#include "QuilRQ7UploadUIKit/UploadStatusLight.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

using namespace quil;
using namespace std::chrono_literals;
using Light = UploadStatusLight;
using State = StatusLight::State;
using QS = UploadStatusLight::QueueState;

namespace {

// The name handed to the light; the expected headlines, help texts and log lines begin with it.
const QString kName = QStringLiteral("Cloud");

// Plays the desktop's file manager on a connection of its own.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Holds the URIs of the latest call and is empty until one arrives, which is what the test
    // waits on.
    QStringList shown;

public Q_SLOTS:
    // D-Bus finds the method by its name and argument types, so the second string has to stay in
    // the signature although it is not used.
    void ShowItems(const QStringList &uris, const QString &) { shown = uris; }
};

// The defaults describe an enabled destination with a running, idle queue, so a call names only
// what differs from that.
Light::Status status(int pending, int uploading, int failed, QS queue = QS::Idle, bool scanning = true,
                     bool enabled = true)
{
    Light::Status s;
    s.pendingCount = pending;
    s.uploadingCount = uploading;
    s.failedCount = failed;
    s.queueState = queue;
    s.isScanning = scanning;
    s.isEnabled = enabled;
    return s;
}

// Works on its own copy, so a status shared by several table rows stays as it was and each row can
// change it inline.
Light::Status with(Light::Status s, const std::function<void(Light::Status &)> &change)
{
    change(s);
    return s;
}

// Numbers the files from 1, so skipped(2, r) gives /up/IMG_1.jpg and /up/IMG_2.jpg, both with
// reason r.
QList<Light::Skipped> skipped(int count, const QString &reason)
{
    QList<Light::Skipped> out;
    for (int i = 1; i <= count; ++i)
        out.append({QStringLiteral("/up/IMG_%1.jpg").arg(i), reason});
    return out;
}

// With both rules on, a paused or stopped queue is only Attention and failures get a bubble of
// their own. With both off, as in kStrict, a pause is a Problem and there is no second bubble.
constexpr Light::Rules kCalmApart{true, true};
constexpr Light::Rules kStrict{false, false};

// One status with everything derived from it, so that a change to the order of the rules shows up
// in lamp, headline, help text and bubbles together.
struct LightCase {
    const char *what;
    Light::Status status;
    Light::Rules rules;
    State state;
    const char *headline;
    const char *help;
    Light::Bubbles bubbles;
};

// The rows also fix which condition wins. Under the calm rules a stopped queue outranks its
// failures and stays at Attention. Failures leave the lamp Busy while the queue is uploading, but
// turn it to Problem once nothing is in flight. A switched-off destination with a photo waiting is
// a Problem even though its queue is fine.
TEST(UploadStatusLight, StatesHeadlinesHelpAndBubbles)
{
    const QString folderText = QStringLiteral("gone");
    // The first bubble is pending plus uploading: 0 + 1 gives 1 in the row that is sending, and 1
    // + 1 gives 2 in the row with failures not apart, where the 2 failures are not added. A
    // skipped photo counts as stuck when its reason mentions a sidecar in any letter case, so "No
    // SideCar" is a Problem and "empty" leaves the lamp Ready.
    const std::vector<LightCase> cases = {
        {"switched off with one pending", status(1, 0, 0, QS::Idle, true, false), kCalmApart, State::Problem,
         "Cloud uploads \u2014 switched off", "Cloud uploads need attention", {1, 0}},
        {"paused, calm", status(2, 0, 0, QS::Paused), kCalmApart, State::Attention, "Cloud uploads \u2014 paused",
         "Cloud uploads paused, 2 waiting", {2, 0}},
        {"paused, strict", status(2, 0, 0, QS::Paused), kStrict, State::Problem, "Cloud uploads \u2014 paused",
         "Cloud uploads need attention", {2, std::nullopt}},
        {"stopped with failures, calm", status(1, 0, 2, QS::Idle, false), kCalmApart, State::Attention,
         "Cloud uploads \u2014 not running", "Cloud uploads paused, 1 waiting, 2 failed", {1, 2}},
        {"failures apart while sending", status(0, 1, 3, QS::Uploading), kCalmApart, State::Busy,
         "Cloud uploads \u2014 uploading, 3 to retry", "Cloud uploading, 1 to go, 3 failed \u2014 retrying", {1, 3}},
        {"failures apart, nothing in flight", status(2, 0, 3), kCalmApart, State::Problem,
         "Cloud uploads \u2014 some failed", "Cloud uploads need attention", {2, 3}},
        {"failures not apart", status(1, 1, 2, QS::Uploading), kStrict, State::Problem,
         "Cloud uploads \u2014 some failed", "Cloud uploads need attention", {2, std::nullopt}},
        {"waiting on a running queue", status(2, 0, 0), kCalmApart, State::Busy, "Cloud uploads \u2014 uploading",
         "Cloud uploading, 2 to go", {2, 0}},
        {"all sent", status(0, 0, 0), kCalmApart, State::Ready, "Cloud uploads \u2014 all sent", "Cloud uploads ready",
         {0, 0}},
        {"one stuck photo", with(status(0, 0, 0), [](auto &s) { s.skipped = skipped(1, QStringLiteral("No SideCar")); }),
         kCalmApart, State::Problem, "Cloud uploads \u2014 1 photo not queued", "Cloud uploads need attention", {0, 0}},
        {"two stuck photos", with(status(0, 0, 0), [](auto &s) { s.skipped = skipped(2, QStringLiteral("sidecar")); }),
         kCalmApart, State::Problem, "Cloud uploads \u2014 2 photos not queued", "Cloud uploads need attention",
         {0, 0}},
        {"skipped but not stuck", with(status(0, 0, 0), [](auto &s) { s.skipped = skipped(1, QStringLiteral("empty")); }),
         kCalmApart, State::Ready, "Cloud uploads \u2014 all sent", "Cloud uploads ready", {0, 0}},
        {"account held", with(status(3, 0, 0), [](auto &s) { s.accountProblem = QStringLiteral("HTTP 401"); }),
         kCalmApart, State::Problem, "Cloud uploads \u2014 account / location not recognised",
         "Cloud uploads held \u2014 account / location not recognised", {3, 0}},
        {"folder unreadable", with(status(0, 0, 0), [&](auto &s) { s.sourceFolderProblem = folderText; }), kCalmApart,
         State::Problem, "Cloud uploads \u2014 can't read the upload folder",
         "Cloud uploads can't read the upload folder", {0, 0}},
    };
    for (const LightCase &c : cases) {
        // Names the table row in a failure message, which would otherwise show only the line
        // inside the loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Light::lightState(c.status, c.rules), c.state);
        EXPECT_EQ(Light::headline(c.status, c.rules, kName), QString::fromUtf8(c.headline));
        EXPECT_EQ(Light::helpText(c.status, c.rules, kName), QString::fromUtf8(c.help));
        EXPECT_EQ(Light::bubbles(c.status, c.rules), c.bubbles);
        EXPECT_TRUE(Light::isDrawn(c.status));
    }
}

TEST(UploadStatusLight, AnIdleSwitchedOffDestinationDrawsNothing)
{
    // The one combination that hides the light: switched off, all counts at zero, nothing skipped
    // and no problem text.
    EXPECT_FALSE(Light::isDrawn(status(0, 0, 0, QS::Idle, false, false)));
    // Each entry differs from the hidden status in a single point, so each of these conditions is
    // shown to be enough by itself.
    const std::vector<Light::Status> drawn = {
        status(0, 0, 1, QS::Idle, false, false),
        with(status(0, 0, 0, QS::Idle, false, false), [](auto &s) { s.accountProblem = QStringLiteral("x"); }),
        with(status(0, 0, 0, QS::Idle, false, false), [](auto &s) { s.sourceFolderProblem = QStringLiteral("x"); }),
        with(status(0, 0, 0, QS::Idle, false, false), [](auto &s) { s.skipped = skipped(1, QStringLiteral("sidecar")); }),
        status(0, 0, 0, QS::Idle, false, true),
    };
    for (const auto &s : drawn)
        EXPECT_TRUE(Light::isDrawn(s)) << Light::summary(s).toStdString();
}

TEST(UploadStatusLight, CountsLinesSummariesAndExplanations)
{
    // Four files are pending, yet the texts must say unknown, because a count from a folder that
    // can't be read means nothing. The counts line then drops a zero as well, while the summary
    // keeps "0 failed".
    const auto folder = with(status(4, 1, 0), [](auto &s) { s.sourceFolderProblem = QStringLiteral("EIO"); });
    const auto held = with(status(2, 0, 0), [](auto &s) { s.accountProblem = QStringLiteral("HTTP 403"); });
    struct Case {
        Light::Status status;
        const char *counts;
        const char *summary;
        // std::nullopt means that no explanation may appear, which is different from an empty one.
        std::optional<const char *> explanation;
    };
    // Where several reasons apply, one explanation wins: a destination that is both off and paused
    // points to Settings, since starting the queue would not help. A held account adds its own
    // problem text in brackets.
    const std::vector<Case> cases = {
        {status(2, 1, 0), "2 waiting \u00b7 1 uploading \u00b7 0 failed", "2 waiting, 1 uploading, 0 failed",
         std::nullopt},
        {folder, "Waiting: unknown \u2014 can't read the folder \u00b7 1 uploading",
         "waiting unknown, 1 uploading, 0 failed, CAN'T READ the upload folder: EIO", std::nullopt},
        {with(folder, [](auto &s) { s.failedCount = 2, s.uploadingCount = 0, s.isScanning = false; }),
         "Waiting: unknown \u2014 can't read the folder \u00b7 2 failed",
         "waiting unknown, 0 uploading, 2 failed, not running, CAN'T READ the upload folder: EIO",
         "Nothing will upload until the queue is started."},
        {held, "2 waiting \u00b7 0 uploading \u00b7 0 failed", "2 waiting, 0 uploading, 0 failed, HELD: HTTP 403",
         "Uploads are held \u2014 files wait in the upload folder until the account / location is fixed. (HTTP 403)"},
        {status(1, 0, 0, QS::Paused, true, false), "1 waiting \u00b7 0 uploading \u00b7 0 failed",
         "1 waiting, 0 uploading, 0 failed, destination OFF, paused",
         "These photos will not upload until the destination is switched back on in Settings."},
        {with(status(0, 0, 0, QS::Paused), [](auto &s) {
             // Five photos are skipped, but the last one gets a reason without a sidecar, so the
             // summary says 5 not queued and 4 missing a sidecar.
             s.skipped = skipped(5, QStringLiteral("sidecar"));
             s.skipped[4].reason = QStringLiteral("too big");
         }),
         "0 waiting \u00b7 0 uploading \u00b7 0 failed", "0 waiting, 0 uploading, 0 failed, paused, 5 not queued (4 "
                                                       "photo(s) missing a sidecar)",
         "Nothing will upload until the queue is started."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(Light::countsLine(c.status), QString::fromUtf8(c.counts));
        EXPECT_EQ(Light::summary(c.status), QString::fromUtf8(c.summary));
        const auto line = Light::explanation(c.status, std::nullopt);
        // Turns the C string into an optional QString first, so that a missing explanation is
        // compared as missing and not as empty text.
        EXPECT_EQ(line, c.explanation ? std::optional(QString::fromUtf8(*c.explanation)) : std::nullopt);
    }
}

TEST(UploadStatusLight, ButtonsFollowTheQueueAndTheCallbacksGiven)
{
    // Has an account problem and two failures at once, so a single status can bring up both retry
    // buttons.
    const auto held = with(status(1, 0, 2), [](auto &s) { s.accountProblem = QStringLiteral("401"); });
    struct Case {
        Light::Status status;
        bool canRetryAccount, canRetryFailed;
        Light::Buttons shown;
    };
    // The first flag is the start button: it needs an enabled destination whose queue is paused or
    // not running, so the row that is paused and also off shows nothing. The held rows differ only
    // in the callbacks; without them neither retry button appears, whatever the status says.
    const std::vector<Case> cases = {
        {status(1, 0, 0), true, true, {false, false, false}},
        {status(1, 0, 0, QS::Paused), true, true, {true, false, false}},
        {status(1, 0, 0, QS::Idle, false), true, true, {true, false, false}},
        {status(1, 0, 0, QS::Paused, false, false), true, true, {false, false, false}},
        {held, true, true, {false, true, true}},
        {held, false, false, {false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Light::buttons(c.status, c.canRetryAccount, c.canRetryFailed), c.shown) << Light::summary(c.status).toStdString();
}

TEST(UploadStatusLight, SkippedLinesShowThreeAndCountTheRest)
{
    auto s = status(0, 0, 0);
    // Five entries become three lines with the bare file name and a fourth that counts the
    // remaining 5 - 3 = 2.
    s.skipped = skipped(5, QStringLiteral("no sidecar"));
    EXPECT_EQ(Light::skippedLines(s),
              (QStringList{QStringLiteral("IMG_1.jpg \u2014 no sidecar"), QStringLiteral("IMG_2.jpg \u2014 no sidecar"),
                           QStringLiteral("IMG_3.jpg \u2014 no sidecar"), QStringLiteral("and 2 more\u2026")}));
    // The boundary: exactly three entries fit, so no "and 0 more" line may follow.
    s.skipped = skipped(3, QStringLiteral("x"));
    EXPECT_EQ(Light::skippedLines(s).size(), 3);
}

TEST(FolderAccessProblem, PrivacyBlocksAndPlainErrors)
{
    // The protected folders are looked for below the home of whoever runs the test, so the paths
    // are built from it.
    const QString home = QDir::homePath();
    struct Case {
        QString folder;
        int code;
        std::optional<QString> protectedName;
        bool privacy;
        QString message;
    };
    const QString app = FolderAccessProblem::appName();
    // A privacy block needs both a protected folder and EPERM: EACCES below Desktop still names
    // the folder but stays a plain error. Downloadsx shows that whole path parts are compared, not
    // just the beginning of the path. Plain messages name the last part of the path, so
    // /Desktop/a/b is reported as b.
    const std::vector<Case> cases = {
        {home + QStringLiteral("/Downloads/up"), EPERM, QStringLiteral("Downloads"), true,
         QStringLiteral("The system is blocking %1 from the Downloads folder").arg(app)},
        {home + QStringLiteral("/Documents"), EPERM, QStringLiteral("Documents"), true,
         QStringLiteral("The system is blocking %1 from the Documents folder").arg(app)},
        {home + QStringLiteral("/Desktop/a/b"), EACCES, QStringLiteral("Desktop"), false,
         QStringLiteral("Can't read b \u2014 denied")},
        {home + QStringLiteral("/Downloadsx"), EPERM, std::nullopt, false,
         QStringLiteral("Can't read Downloadsx \u2014 denied")},
        {QStringLiteral("/srv/up"), EPERM, std::nullopt, false, QStringLiteral("Can't read up \u2014 denied")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(FolderAccessProblem::protectedFolderName(c.folder), c.protectedName);
        const FolderAccessProblem problem = FolderAccessProblem::fromError(c.folder, c.code, QStringLiteral("denied"));
        EXPECT_EQ(problem, (FolderAccessProblem{c.folder, c.message, c.privacy}));
        // An instruction exists exactly when the problem is a privacy block.
        EXPECT_EQ(FolderAccessProblem::privacyInstruction(problem).has_value(), c.privacy);
    }
}

TEST(FolderAccessProblem, TheLightsFolderProblemAndItsInstruction)
{
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads/forUpload");
    const auto blocked = FolderAccessProblem::fromError(downloads, EPERM, QStringLiteral("x"));
    auto s = status(1, 0, 0, QS::Idle, false);
    // Without a problem reported by the queue there is nothing to show, even though the folder is
    // known.
    EXPECT_EQ(Light::folderAccessProblem(s, downloads, std::nullopt), std::nullopt);
    s.sourceFolderProblem = QStringLiteral("queue says no");
    // With no folder to name, the problem falls back to the root path and keeps the queue's text.
    EXPECT_EQ(Light::folderAccessProblem(s, std::nullopt, std::nullopt),
              (FolderAccessProblem{QStringLiteral("/"), QStringLiteral("queue says no"), false}));
    EXPECT_EQ(Light::folderAccessProblem(s, downloads, std::nullopt),
              (FolderAccessProblem{downloads, QStringLiteral("queue says no"), false}));
    // The last argument is an optional inside an optional. The outer one empty means that no
    // listing has answered yet; the inner one empty, as here, means that the folder could be
    // listed. Both leave the queue's text standing, and only a found problem replaces it.
    EXPECT_EQ(Light::folderAccessProblem(s, downloads, std::optional<std::optional<FolderAccessProblem>>(std::nullopt)),
              (FolderAccessProblem{downloads, QStringLiteral("queue says no"), false}));
    EXPECT_EQ(Light::folderAccessProblem(s, downloads, blocked), blocked);

    // Stopped: the instruction asks for a start, and the explanation makes way for it.
    const QString instruction = *FolderAccessProblem::privacyInstruction(blocked);
    EXPECT_EQ(Light::folderInstruction(blocked, s), instruction + QStringLiteral(" Then press Start Uploads."));
    EXPECT_EQ(Light::explanation(s, blocked), std::nullopt);
    // On a running queue the request to press Start Uploads would be wrong, so only the plain
    // instruction remains.
    s.isScanning = true;
    EXPECT_EQ(Light::folderInstruction(blocked, s), instruction);
    EXPECT_EQ(Light::folderInstruction(FolderAccessProblem{downloads, QStringLiteral("m"), false}, s), std::nullopt);
}

TEST(FolderAccessProblem, CheckListsTheFolder)
{
    QTemporaryDir dir;
    EXPECT_EQ(FolderAccessProblem::check(dir.path()), std::nullopt);
    // A folder that does not exist is not an access problem, so the check stays silent.
    EXPECT_EQ(FolderAccessProblem::check(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    const QString file = dir.filePath(QStringLiteral("plain"));
    // Creates an empty file; the temporary QFile closes it again at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    // Listing a plain file fails with ENOTDIR, which gives a real system error without touching
    // permissions, so the test also works for a user who may read everything.
    const auto problem = FolderAccessProblem::check(file);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, QStringLiteral("Can't read plain \u2014 ") + qt_error_string(ENOTDIR));
    EXPECT_FALSE(problem->isPrivacyBlock);
    // make() starts from the queue's text. Without one the result is empty, even for a path that
    // can't be listed; with one, the listing's own finding wins if there is one, and otherwise the
    // queue's text is used.
    EXPECT_EQ(FolderAccessProblem::make(std::nullopt, file), std::nullopt);
    EXPECT_EQ(FolderAccessProblem::make(QStringLiteral("q"), dir.path()),
              (FolderAccessProblem{dir.path(), QStringLiteral("q"), false}));
    EXPECT_EQ(FolderAccessProblem::make(QStringLiteral("q"), file), problem);
}

TEST(FolderAccessCheck, AHangingListingIsGivenUpAndNotRepeated)
{
    ManualClock clock;
    std::promise<void> release;
    // A shared future can be copied into the lister and waited on by each call, so a second
    // listing would hang as well and be counted.
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the lister counts on another thread while the test goes on here.
    std::atomic<int> listings = 0;
    FolderAccessCheck::Options options;
    options.clock = &clock;
    options.lister = [&, released](const QString &folder) -> std::optional<FolderAccessProblem> {
        ++listings;
        released.wait();
        return FolderAccessProblem{folder, QStringLiteral("stalled share"), false};
    };
    FolderAccessCheck check(options);
    QStringList timedOut, answered;
    QObject::connect(&check, &FolderAccessCheck::timedOut, [&](const QString &f) { timedOut << f; });
    QObject::connect(&check, &FolderAccessCheck::answered, [&](const QString &f) { answered << f; });

    check.request(QStringLiteral("/net/up"));
    // Moves the clock exactly to the limit. The lister is still blocked, so the check must give up
    // by time alone and leave the answer empty.
    clock.advance(FolderAccessCheck::kTimeout);
    EXPECT_EQ(timedOut, QStringList{QStringLiteral("/net/up")});
    EXPECT_EQ(check.answer(QStringLiteral("/net/up")), std::nullopt);
    check.request(QStringLiteral("/net/up")); // still hanging: no second listing
    // Giving up does not end the listing. The folder stays marked as being listed, and that mark
    // is what keeps the second request from starting another.
    EXPECT_TRUE(check.isListing(QStringLiteral("/net/up")));

    // Lets the lister return after its timeout. The late result is still taken as the answer, and
    // the count of 1 proves that the second request was dropped.
    release.set_value();
    ASSERT_TRUE(test::waitFor([&] { return !answered.isEmpty(); }));
    EXPECT_EQ(listings, 1);
    // The outer optional says that the folder was answered, the inner one carries the problem
    // found.
    EXPECT_EQ(check.answer(QStringLiteral("/net/up")),
              std::optional(std::optional(FolderAccessProblem{QStringLiteral("/net/up"), QStringLiteral("stalled share"), false})));
    EXPECT_FALSE(check.isListing(QStringLiteral("/net/up")));
}

// A light on screen with its log, clock and callbacks counted.
struct LightFixture {
    // The log, the clock and the counters are declared before the host, and the light's callbacks
    // reach them through this fixture.
    test::LogCapture log;
    ManualClock clock;
    int refreshes = 0, starts = 0, accountChecks = 0, extra = 0;
    // Starts as true, so a test that finds false knows that the callback ran and saw a closed
    // popover.
    bool popoverOpenDuringExtra = true;
    FolderAccessCheck *check = nullptr;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    // Not owned here: host is the parent and deletes both the light and the folder check.
    Light *light = nullptr;

    // Without withRefresh the refresh callback stays unset. The light is returned by reference and
    // lives until the fixture ends.
    Light &make(Light::Status s, bool withRefresh = true, std::optional<QString> queueFolder = std::nullopt,
                FolderAccessCheck::Lister lister = {})
    {
        Light::Options o;
        o.systemImage = QStringLiteral("icloud.and.arrow.up");
        o.name = kName;
        o.logCategory = QStringLiteral("upload");
        if (withRefresh)
            o.refresh = [this] { ++refreshes; };
        o.start = [this] { ++starts; };
        o.retryAccount = [this] { ++accountChecks; };
        o.queueFolder = std::move(queueFolder);
        // The callback reads the member light when it is clicked, by which time make() has set it,
        // and notes whether the popover was still open at that moment.
        o.extraAction = Light::Action{QStringLiteral("Open Uploads Settings"), QStringLiteral("gearshape"), [this] {
                                          ++extra;
                                          popoverOpenDuringExtra = light->showsDetail();
                                      }};
        o.rules = kCalmApart;
        o.clock = &clock;
        FolderAccessCheck::Options checkOptions;
        checkOptions.clock = &clock;
        checkOptions.lister = std::move(lister);
        check = new FolderAccessCheck(checkOptions, host.get());
        o.folderCheck = check;
        light = new Light(std::move(o), std::move(s), host.get());
        // Showing the host makes the light appear, which causes the first refresh and the first
        // log line that the tests count.
        host->show();
        return *light;
    }
    // Deletes the widgets while the members used by their callbacks still exist, then waits for
    // listings on the pool and delivers what they posted.
    ~LightFixture()
    {
        host.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
    }
    // Null means either a closed popover or a child that isn't there, so a test that expects null
    // should first make sure that the popover is open.
    template<typename W = QWidget>
    W *inPopover(const char *name) const
    {
        return light->popover() ? light->popover()->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    // A missing label reads as empty text, which lets a wait poll it while the popover is being
    // rebuilt.
    QString text(const char *name) const
    {
        const auto *label = inPopover<QLabel>(name);
        return label ? label->text() : QString();
    }
};

TEST(UploadStatusLightView, LogsItsStateOnAppearingAndOnLoudChangesOnly)
{
    LightFixture f;
    auto &light = f.make(status(0, 0, 0));
    // Appearing logs one line even though nothing is wrong; the later checks skip it with mid(1).
    EXPECT_EQ(f.log.messages(QStringLiteral("upload")),
              QStringList{QStringLiteral("Cloud upload light ready \u2014 0 waiting, 0 uploading, 0 failed")});
    EXPECT_EQ(light.toolTip(), QStringLiteral("Cloud uploads ready"));
    light.setStatus(status(2, 0, 0)); // ready → busy: not logged
    light.setStatus(status(2, 0, 0, QS::Paused));
    // Logs two lines, one for the new lamp state and one for the folder. The way back below logs
    // two as well, and there busy is logged because it ends a problem.
    light.setStatus(with(status(2, 0, 0, QS::Paused), [](auto &s) { s.sourceFolderProblem = QStringLiteral("EIO"); }));
    light.setStatus(status(2, 0, 0));
    EXPECT_EQ(f.log.messages(QStringLiteral("upload")).mid(1),
              (QStringList{
                  QStringLiteral("Cloud upload light attention \u2014 2 waiting, 0 uploading, 0 failed, paused"),
                  QStringLiteral("Cloud upload light problem \u2014 waiting unknown, 0 uploading, 0 failed, paused, "
                                 "CAN'T READ the upload folder: EIO"),
                  QStringLiteral("Cloud upload light: can't read the upload folder \u2014 EIO"),
                  QStringLiteral("Cloud upload light busy \u2014 2 waiting, 0 uploading, 0 failed"),
                  QStringLiteral("Cloud upload light: upload folder readable again"),
              }));
}

TEST(UploadStatusLightView, StuckPhotosAreLoggedOncePerCount)
{
    LightFixture f;
    auto &light = f.make(status(0, 0, 0));
    auto stuck = status(0, 0, 0);
    // The capitals check that the reason is matched in any letter case, while the log line uses
    // its own fixed wording.
    stuck.skipped = skipped(1, QStringLiteral("Missing SIDECAR"));
    light.setStatus(stuck);
    stuck.skipped.append({QStringLiteral("/up/a.txt"), QStringLiteral("not a photo")}); // count of stuck unchanged
    light.setStatus(stuck);
    // Going from 1 to 4 stuck photos is a new count and is logged again, with three names and an
    // ellipsis for the fourth.
    stuck.skipped = skipped(4, QStringLiteral("sidecar"));
    light.setStatus(stuck);
    light.setStatus(status(0, 0, 0));
    QStringList errors, infos;
    for (const auto &entry : f.log.entries()) {
        // The colon in the prefix leaves out the lines about the lamp state, whose summary can
        // mention a sidecar too. The level then separates the warnings about stuck photos from the
        // message that they are gone.
        if (entry.message.contains(QStringLiteral("sidecar")) && entry.message.startsWith(QStringLiteral("Cloud upload light: ")))
            (entry.level == LogLevel::Error ? errors : infos) << entry.message;
    }
    EXPECT_EQ(errors, (QStringList{
                          QStringLiteral("Cloud upload light: 1 photo(s) NOT QUEUED \u2014 missing .plist sidecar (IMG_1.jpg)"),
                          QStringLiteral("Cloud upload light: 4 photo(s) NOT QUEUED \u2014 missing .plist sidecar "
                                         "(IMG_1.jpg, IMG_2.jpg, IMG_3.jpg, \u2026)"),
                      }));
    EXPECT_EQ(infos, QStringList{QStringLiteral("Cloud upload light: no photos held back for a missing sidecar")});
}

TEST(UploadStatusLightView, RefreshesOnAppearingEveryFiveSecondsAndOnRequest)
{
    LightFixture f;
    auto &light = f.make(status(0, 0, 0));
    EXPECT_EQ(f.refreshes, 1);
    // Each step of one period adds one refresh to the one from appearing: 1 + 2 = 3.
    f.clock.advance(Light::kRefreshPeriod);
    f.clock.advance(Light::kRefreshPeriod);
    EXPECT_EQ(f.refreshes, 3);
    // A new session count refreshes at once, without the clock moving.
    light.setSessionCount(7);
    EXPECT_EQ(f.refreshes, 4);
    // A hidden light must not go on polling, so the next period adds nothing; showing it again
    // refreshes immediately.
    light.hide();
    f.clock.advance(Light::kRefreshPeriod);
    EXPECT_EQ(f.refreshes, 4);
    light.show();
    EXPECT_EQ(f.refreshes, 5);

    LightFixture quiet;
    quiet.make(status(0, 0, 0), false);
    // Without a refresh callback nothing may wait on the clock, so no timer runs for nothing.
    EXPECT_EQ(quiet.clock.sleeperCount(), 0);
}

TEST(UploadStatusLightView, ThePopoverFollowsTheStatusAndItsButtonsAct)
{
    LightFixture f;
    auto held = status(3, 0, 0);
    held.accountProblem = QStringLiteral("HTTP 401");
    // Set from the start to show that the event line stays away while the account is held; it
    // appears once the hold is gone.
    held.eventName = QStringLiteral("Summer fair");
    auto &light = f.make(held);
    light.openDetail();
    ASSERT_TRUE(light.popover());
    EXPECT_EQ(f.refreshes, 2); // on appearing, then on opening
    EXPECT_TRUE(f.log.messages().contains(QStringLiteral("Cloud upload light opened \u2014 3 waiting, 0 uploading, 0 failed, HELD: HTTP 401")));
    EXPECT_EQ(f.text("uploadLightHeadline"), QStringLiteral("Cloud uploads \u2014 account / location not recognised"));
    EXPECT_EQ(f.inPopover("uploadLightEvent"), nullptr);
    EXPECT_EQ(f.inPopover("uploadLightStart"), nullptr);
    auto *check = f.inPopover<QPushButton>("uploadLightCheckAgain");
    ASSERT_TRUE(check);
    check->click();
    EXPECT_EQ(f.accountChecks, 1);
    // Checking the account leaves the popover open, unlike the extra action further down.
    EXPECT_TRUE(light.showsDetail());
    EXPECT_EQ(f.log.messages().last(),
              QStringLiteral("Cloud account CHECKED AGAIN from the upload light \u2014 3 waiting, 0 uploading, 0 failed, HELD: HTTP 401"));

    // The hold lifts on a paused queue: the event shows, and Start Uploads with it.
    auto paused = status(3, 0, 0, QS::Paused);
    paused.eventName = QStringLiteral("Summer fair");
    light.setStatus(paused);
    EXPECT_EQ(f.text("uploadLightEvent"), QStringLiteral("Event: Summer fair"));
    EXPECT_EQ(f.text("uploadLightExplanation"), QStringLiteral("Nothing will upload until the queue is started."));
    // The popover's content changes with the status, so buttons are looked up again after
    // setStatus() and the earlier pointer is not used any more.
    EXPECT_EQ(f.inPopover("uploadLightCheckAgain"), nullptr);
    auto *start = f.inPopover<QPushButton>("uploadLightStart");
    ASSERT_TRUE(start);
    start->click();
    EXPECT_EQ(f.starts, 1);

    auto *extra = f.inPopover<QPushButton>("uploadLightExtraAction");
    ASSERT_TRUE(extra);
    extra->click();
    EXPECT_EQ(f.extra, 1);
    // The popover closes before the callback runs, so whatever the action opens does not compete
    // with it.
    EXPECT_FALSE(f.popoverOpenDuringExtra);
    EXPECT_EQ(f.log.messages().last(), QStringLiteral("Cloud upload light: Open Uploads Settings"));
}

TEST(UploadStatusLightView, APrivacyBlockFoundOffTheMainThreadReplacesTheQueuesText)
{
    LightFixture f;
    // Has to lie below a protected folder, because EPERM counts as a privacy block only there.
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads/forUpload");
    auto s = status(2, 0, 0, QS::Idle, false);
    s.sourceFolderProblem = QStringLiteral("listing failed");
    // Stands in for the real listing and fails with EPERM each time, so the result does not depend
    // on the machine's permissions.
    auto &light = f.make(s, true, downloads, [](const QString &folder) {
        return std::optional(FolderAccessProblem::fromError(folder, EPERM, QStringLiteral("not permitted")));
    });
    light.openDetail();
    // Until the listing answers, the queue's own text shows.
    EXPECT_EQ(f.text("uploadLightFolderMessage"), QStringLiteral("listing failed"));
    ASSERT_TRUE(test::waitFor([&] { return f.text("uploadLightFolderMessage").startsWith(QStringLiteral("The system")); }));
    EXPECT_EQ(f.text("uploadLightFolderMessage"),
              QStringLiteral("The system is blocking %1 from the Downloads folder").arg(FolderAccessProblem::appName()));
    // The queue is not running, so the instruction ends with the request to start it. That
    // replaces the general explanation, and the start button must be there for it to make sense.
    EXPECT_TRUE(f.text("uploadLightFolderInstruction").endsWith(QStringLiteral(" Then press Start Uploads.")));
    EXPECT_EQ(f.inPopover("uploadLightExplanation"), nullptr);
    EXPECT_NE(f.inPopover("uploadLightStart"), nullptr);
}

TEST(UploadStatusLightView, ShowInFilesAsksTheFileManagerForTheQueueFolder)
{
    // A named connection of its own, separate from the shared session bus connection, so the fake
    // takes part on the bus like another program.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("files"));
    ASSERT_TRUE(peer.isConnected());
    FakeFileManager manager;
    // The object is registered before the service name, so that a call sent as soon as the name
    // appears already finds it.
    ASSERT_TRUE(peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // Records URLs that get opened; it has to stay empty, which shows that the folder went to the
    // file manager and nowhere else.
    test::OpenedUrls opened;
    {
        // Lives in an inner scope so that the light and its pending work are gone before the fake
        // leaves the bus.
        LightFixture f;
        auto s = status(0, 0, 0);
        s.skipped = skipped(1, QStringLiteral("too big"));
        auto &light = f.make(s, false, QStringLiteral("/srv/for upload"));
        light.openDetail();
        auto *show = f.inPopover<QPushButton>("uploadLightShowInFiles");
        ASSERT_TRUE(show);
        show->click();
        // The click only sends the request; the slot runs later, when events are processed, so the
        // result has to be waited for.
        EXPECT_TRUE(test::waitFor([&] { return !manager.shown.isEmpty(); }));
        // The URI carries the space as %20, while the log line keeps the path as it was given.
        EXPECT_EQ(manager.shown, QStringList{QStringLiteral("file:///srv/for%20upload")});
        EXPECT_TRUE(opened.urls.isEmpty());
        EXPECT_EQ(f.log.messages().last(), QStringLiteral("Cloud upload light: Show in Files \u2014 /srv/for upload"));
        EXPECT_TRUE(light.showsDetail());
    }
    // Gives up the name first, so no new call is directed here while the object is being removed.
    peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("files"));
}

} // namespace

#include "UploadStatusLightTests.moc"
