/*
 * Checks the support diagnostics at two levels: the facts and the text built from them, then the
 * sheet that shows and copies that text. The facts come from read(), which leaves the folder and
 * host checks to checkSlowFacts(), so a test has to run that step, or wait for the sheet to report
 * completion, before it looks at ticks, crosses or host rows. Settings live in a newly named
 * domain per test, and time moves by hand through a ManualClock. The last test needs an X server
 * and looks at the pixels on screen.
 */
#include "Settings/VersionDiagnosticsSheet.h"

#include "Settings/SupportDiagnostics.h"
#include "Settings/VersionFooterLink.h"
#include "Common/AppPrefs.h"

#include <QuilBuildInfoKit/BuildInfoRow.h>
#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// The UUID gives each call its own settings domain, so a test that relies on nothing being stored
// can't pick up values left by another test or an earlier run.
QString freshDomain()
{
    return QStringLiteral("test.diagnostics.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Fixed values throughout, host included, so the text can be compared letter for letter on any
// machine and without running checkSlowFacts().
SupportDiagnostics sampleFacts()
{
    SupportDiagnostics facts;
    facts.diagnosticLine = QStringLiteral("QuilVideo v3.0.0 (412) [1a2b3c4] Unsigned · Debian 12 · X1 · GCC 12.2 SDK Qt 6.4.2");
    facts.runningOn = QStringLiteral("Intel");
    facts.modeName = QStringLiteral("Sales Station");
    facts.busListening = false;
    facts.displays = 2;
    facts.settingsLine = QStringLiteral("Last import: 2026-01-15 10:00 from QuilVideoSettings.plist");
    facts.extraRows = {{QStringLiteral("Kiosk art"), QStringLiteral("built-in theme")}};
    // The flag is the outcome of the folder check: true is printed as "✓ /srv/originals", false as
    // "✗ MISSING /srv/upload". One folder is missing so that both forms appear in the text.
    facts.folders = {{QStringLiteral("Main Images"), QStringLiteral("/srv/originals"), true},
                     {QStringLiteral("Web upload"), QStringLiteral("/srv/upload"), false},
                     {QStringLiteral("Burn folder"), QStringLiteral("/srv/burn"), true}};
    facts.buildSigning = {{QStringLiteral("Channel"), QStringLiteral("Unsigned")},
                          {QStringLiteral("Signing"), QStringLiteral("No provisioning profile is embedded in this build.")}};
    facts.host = SupportDiagnostics::Host{QStringLiteral("till-2"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                          QStringLiteral("linux 6.1.0-18-amd64"), QStringLiteral("x86_64"),
                                          QStringLiteral("unknown")};
    return facts;
}

// Index of each expected line in `text`, in order; fails on a missing or misplaced one.
void expectLinesInOrder(const QString &text, const QStringList &expected)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype from = 0;
    for (const QString &line : expected) {
        // A match is a whole line, so "System" is not found inside a longer line. The search
        // starts after the previous hit, which means two equal expected lines need two separate
        // lines in the text. After a miss the start stays where it was, so the remaining lines are
        // still checked and one run reports all the misses.
        const qsizetype at = lines.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString() << "\nin:\n" << text.toStdString();
        if (at >= 0)
            from = at + 1;
    }
}

} // namespace

// Both cases share the head, the folder rows and the tail; the bus, displays, settings and extra
// rows between them are where they differ.
TEST(SupportDiagnostics, TheTextHoldsEveryRowInOrder)
{
    struct Case {
        const char *name;
        bool withSettingsLine;
        bool busListening;
        QStringList expected;
    };
    // The empty QString becomes a blank line once the list is joined, here between the diagnostic
    // line and the first row. The two in the tail separate the sections in the same way.
    const QStringList head{QStringLiteral("Support Diagnostics"), sampleFacts().diagnosticLine, QString(),
                           QStringLiteral("Running on: Intel"), QStringLiteral("Mode: Sales Station")};
    const QStringList folders{QStringLiteral("Main Images: ✓ /srv/originals"),
                              QStringLiteral("Web upload: ✗ MISSING /srv/upload"),
                              QStringLiteral("Burn folder: ✓ /srv/burn")};
    const QStringList tail{QString(), QStringLiteral("Build & Signing"), QStringLiteral("Channel: Unsigned"),
                           QStringLiteral("Signing: No provisioning profile is embedded in this build."), QString(),
                           QStringLiteral("System"), QStringLiteral("Host: till-2"),
                           QStringLiteral("OS: Debian GNU/Linux 12 (bookworm)"),
                           QStringLiteral("Kernel: linux 6.1.0-18-amd64"), QStringLiteral("Architecture: x86_64"),
                           QStringLiteral("Model: unknown")};
    const Case cases[] = {
        {"bus off, with an import", true, false,
         head + QStringList{QStringLiteral("QUIL bus: OFF — prefInterfaceWithQuil (Sales play/stop still on)"),
                            QStringLiteral("Displays: 2"),
                            QStringLiteral("Settings: Last import: 2026-01-15 10:00 from QuilVideoSettings.plist"),
                            QStringLiteral("Kiosk art: built-in theme")} +
             folders + tail},
        {"listening, no import: the extra rows follow Displays", false, true,
         head + QStringList{QStringLiteral("QUIL bus: listening"), QStringLiteral("Displays: 2"),
                            QStringLiteral("Kiosk art: built-in theme")} +
             folders + tail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that dropping the settings line in one cannot carry over to
        // the next.
        SupportDiagnostics facts = sampleFacts();
        facts.busListening = c.busListening;
        if (!c.withSettingsLine)
            facts.settingsLine.reset();
        // Exactly these lines, in this order, and a final line feed.
        EXPECT_EQ(facts.text(), c.expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
}

TEST(SupportDiagnostics, ReadsTheSettingsAndChecksTheFolders)
{
    // Gives one folder that really exists, "originals", and a path beside it, "gone", that is
    // never created. That yields one tick and one cross whatever the machine holds.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("originals")));
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefInterfaceWithQuil"), false);
    defaults.set(QStringLiteral("prefOriginalVideosFolder"), home.filePath(QStringLiteral("originals")));
    defaults.set(QStringLiteral("prefForWebUploadFolder"), home.filePath(QStringLiteral("gone")));
    // The UUID makes it practically certain that no such folder exists in the real home, so the
    // row must say MISSING. The leading ~ is stored as it stands, to be expanded on reading.
    defaults.set(QStringLiteral("prefToBeBurnedFolder"), QStringLiteral("~/quil-burn-") + QUuid::createUuid().toString(QUuid::WithoutBraces));

    const SupportDiagnostics::Rows extra{{QStringLiteral("Camera"), QStringLiteral("Logitech C920")}};
    // read() must return with the slow facts still open. The sheet depends on this split, since it
    // has them looked up off the main thread.
    SupportDiagnostics facts =
        SupportDiagnostics::read(QStringLiteral("Camera Station"), extra, defaults, QDateTime::currentDateTime());
    EXPECT_FALSE(facts.isComplete());
    facts.checkSlowFacts();
    ASSERT_TRUE(facts.isComplete());

    const SupportDiagnostics::Rows rows = facts.rows();
    // There is no Settings row because this domain has never seen an import, so the extra row
    // directly follows Displays. The processor and the number of displays are asked of the running
    // system, which keeps the list right on any machine.
    const SupportDiagnostics::Rows expected{
        {QStringLiteral("Running on"), VersionFooterLink::processorFamily()},
        {QStringLiteral("Mode"), QStringLiteral("Camera Station")},
        {QStringLiteral("QUIL bus"), SupportDiagnostics::busText(false)},
        {QStringLiteral("Displays"), QString::number(QGuiApplication::screens().size())},
        {QStringLiteral("Camera"), QStringLiteral("Logitech C920")},
        {QStringLiteral("Main Images"), QStringLiteral("✓ ") + home.filePath(QStringLiteral("originals"))},
        {QStringLiteral("Web upload"), QStringLiteral("✗ MISSING ") + home.filePath(QStringLiteral("gone"))},
        {QStringLiteral("Burn folder"), QStringLiteral("✗ MISSING ") + AppPrefs::folderURL(QStringLiteral("prefToBeBurnedFolder"), defaults)},
    };
    EXPECT_EQ(rows, expected);
    // The expected Burn folder row is itself built with folderURL(), so the comparison above would
    // hold even if the ~ were left in place. This line is what pins down the expansion.
    EXPECT_TRUE(AppPrefs::folderURL(QStringLiteral("prefToBeBurnedFolder"), defaults).startsWith(QDir::homePath()))
        << "a leading ~ is the home folder";

    // The host as Linux tells it; nothing left blank.
    const QString text = facts.text();
    // Host and architecture are compared with what Qt reports for this machine. Lines in between
    // are allowed, so the commit and toolchain rows need not be spelled out here.
    expectLinesInOrder(text, {QStringLiteral("Build & Signing"),
                              QStringLiteral("Channel: ") + displayName(AppVersionInfo::current().channel),
                              QStringLiteral("System"),
                              QStringLiteral("Host: ") + QSysInfo::machineHostName(),
                              QStringLiteral("Architecture: ") + QSysInfo::currentCpuArchitecture()});
    // Trimming first makes a value of nothing but spaces count as blank too.
    for (const auto &[label, value] : facts.hostRows())
        EXPECT_FALSE(value.trimmed().isEmpty()) << label.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Support Diagnostics\n") + AppVersionInfo::current().diagnosticLine()));
}

// Nothing is stored in this domain, so both the bus state and the folder paths must come from the
// defaults.
TEST(SupportDiagnostics, UnstoredFoldersShowTheirDefaults)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    const SupportDiagnostics facts = SupportDiagnostics::read(QStringLiteral("Mode Picker"), {}, defaults, QDateTime::currentDateTime());
    // Row 2 is the bus, after Running on (0) and Mode (1). Without a stored prefInterfaceWithQuil
    // the bus counts as on.
    EXPECT_EQ(facts.rows().at(2).second, QStringLiteral("listening"));
    // Stops the test here if the count is wrong, because at() must not be called with an index
    // outside the list.
    ASSERT_EQ(facts.folders.size(), 3);
    EXPECT_EQ(facts.folders.at(0).path, AppPrefs::defaultFolderPath(QStringLiteral("prefOriginalVideosFolder")));
    EXPECT_EQ(facts.folders.at(1).path, AppPrefs::defaultFolderPath(QStringLiteral("prefForWebUploadFolder")));
    EXPECT_EQ(facts.folders.at(2).path, AppPrefs::defaultFolderPath(QStringLiteral("prefToBeBurnedFolder")));
    // Not checked yet: neither tick nor cross.
    EXPECT_EQ(SupportDiagnostics::folderValue(facts.folders.at(0)), QStringLiteral("… ") + facts.folders.at(0).path);
}

TEST(SupportDiagnostics, BuildAndSigningRows)
{
    AppVersionInfo version;
    version.channel = DistributionChannel::Unsigned;
    version.xcodeVersion = QStringLiteral("12.2");
    version.sdkName = QStringLiteral("Qt 6.4.2");
    // A fixed time is handed to buildSigningRows() in place of the current one, so the expiry
    // wording cannot change from one day to the next.
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 0));

    // Without signing information a single Signing row takes the place of the profile rows, and an
    // empty commit hash is shown as "none" so that its row is never blank.
    const SupportDiagnostics::Rows unsigned_ = SupportDiagnostics::buildSigningRows(version, std::nullopt, now);
    EXPECT_EQ(unsigned_, (SupportDiagnostics::Rows{
                             {QStringLiteral("Channel"), displayName(DistributionChannel::Unsigned)},
                             {QStringLiteral("Commit"), QStringLiteral("none")},
                             {QStringLiteral("Toolchain"), version.toolchainLine()},
                             {QStringLiteral("Signing"), QStringLiteral("No provisioning profile is embedded in this build.")},
                         }));

    version.commitHash = QStringLiteral("1a2b3c4");
    SigningInfo signing;
    signing.profile.name = QStringLiteral("QuilVideo AdHoc");
    signing.profile.teamName = QStringLiteral("Quil Ltd");
    // Counted from the same now that goes to buildSigningRows() and to summaryText() below, so
    // both sides see exactly 45 days left.
    signing.profile.expirationDate = now.addDays(45);
    signing.profile.devices = {ProvisionedDevice{QStringLiteral("00008110-001A2B3C4D5E6F70")}};
    signing.teamID = QStringLiteral("AB12CD34EF");
    signing.grantedApplicationIdentifier = QStringLiteral("AB12CD34EF.org.quil.QuilVideo");
    const SupportDiagnostics::Rows rows = SupportDiagnostics::buildSigningRows(version, signing, now);
    // The profile rows now replace the Signing row. Team joins the profile's team name and the
    // team ID as "Quil Ltd (AB12CD34EF)". Profile type and the summary row are built with the
    // helpers the app has for them, so this checks their place in the list and not their wording.
    EXPECT_EQ(rows, (SupportDiagnostics::Rows{
                        {QStringLiteral("Channel"), displayName(DistributionChannel::Unsigned)},
                        {QStringLiteral("Commit"), QStringLiteral("1a2b3c4")},
                        {QStringLiteral("Toolchain"), version.toolchainLine()},
                        {QStringLiteral("Profile type"), displayName(signing.profile.kind())},
                        {BuildInfoRow::labelText(signing), BuildInfoRow::summaryText(signing, now)},
                        {QStringLiteral("Profile name"), QStringLiteral("QuilVideo AdHoc")},
                        {QStringLiteral("Team"), QStringLiteral("Quil Ltd (AB12CD34EF)")},
                        {QStringLiteral("App ID"), QStringLiteral("AB12CD34EF.org.quil.QuilVideo")},
                    }));
}

namespace {

// The member order matters. Members are destroyed in reverse, so the window goes first and takes
// its child sheet with it while the clock and the defaults, which the sheet was given, still
// exist.
struct SheetFixture {
    UserDefaults defaults{freshDomain(), UserDefaults::Access::ReadWrite, {}};
    ManualClock clock;
    QWidget window;
    VersionDiagnosticsSheet *sheet = nullptr;

    SheetFixture()
    {
        window.resize(800, 600);
        window.show();
        sheet = new VersionDiagnosticsSheet(QStringLiteral("Camera Station"),
                                            {{QStringLiteral("Camera"), QStringLiteral("Logitech C920")}}, defaults,
                                            clock, &window);
        // open() returns at once and leaves the sheet up, so the test body can go on to drive it;
        // exec() would block here.
        sheet->open();
    }
};

} // namespace

TEST(VersionDiagnosticsSheet, ShowsEveryFactAndCopiesExactlyTheText)
{
    SheetFixture f;
    EXPECT_TRUE(f.sheet->windowModality() == Qt::WindowModal);
    auto *copy = f.sheet->findChild<QPushButton *>(QStringLiteral("copyDiagnostics"));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(waitFor([&] { return f.sheet->isComplete(); })) << "the folders and the host are read off the main thread";
    EXPECT_TRUE(copy->isEnabled());

    // Every row on screen, labelled and valued as in the text.
    for (const auto &[label, value] : f.sheet->facts().rows() + f.sheet->facts().buildSigning + f.sheet->facts().hostRows()) {
        // Value labels are found by object name, "value:" followed by the row's label, as in
        // "value:Camera". Renaming a row therefore renames its label object as well.
        auto *shown = f.sheet->findChild<QLabel *>(QStringLiteral("value:") + label);
        ASSERT_TRUE(shown) << label.toStdString();
        // A label may show something other than the full value provided it has a tool tip. What
        // the tool tip says is not compared.
        EXPECT_TRUE(shown->text() == value || !shown->toolTip().isEmpty()) << label.toStdString();
    }
    expectLinesInOrder(f.sheet->text(), {QStringLiteral("Mode: Camera Station"), QStringLiteral("Camera: Logitech C920")});

    // Puts a known other text on the clipboard first, so the comparison below can't succeed on
    // something copied earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.sheet->text());
}

TEST(VersionDiagnosticsSheet, ClosesItselfAfterThirtySecondsUnlessTheLogIsOpen)
{
    for (const bool logOpen : {false, true}) {
        SCOPED_TRACE(logOpen ? "log viewer open" : "left alone");
        // Built inside the loop, so each case gets its own clock and a sheet whose thirty seconds
        // start from the beginning.
        SheetFixture f;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.sheet));
        if (logOpen) {
            f.sheet->findChild<QPushButton *>(QStringLiteral("viewLog"))->click();
            ASSERT_TRUE(f.sheet->isLogViewerShown());
        }
        // 29 s and then 1 s more bracket the limit: the sheet must still be up at 29 s and decide
        // at 30 s. Events are processed after each step so that whatever the clock woke can act
        // before the check.
        f.clock.advance(29s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.sheet->isVisible());
        f.clock.advance(1s);
        QCoreApplication::processEvents();
        // With the log viewer open the sheet must outlast the limit, otherwise it must be gone, so
        // the expected visibility is simply logOpen.
        EXPECT_EQ(f.sheet->isVisible(), logOpen);
    }
}

// The sheet as a real X server and window manager show it: modal over the
// station window, on screen, drawn dark. With QUIL_SHOT_DIR set, the screen is
// kept there as diagnostics.png for people to look at.
TEST(VersionDiagnosticsSheetOnX11, OpensModalOverItsWindow)
{
    // Other platform plugins, such as offscreen, have no window manager to place the sheet or
    // screen to grab it from.
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server";
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    ManualClock clock;
    // Declared after the defaults and the clock so that it is destroyed before them, along with
    // the footer it owns.
    QWidget window;
    window.setWindowTitle(QStringLiteral("QuilVideo"));
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch();
    auto *footer = new VersionFooterLink(QStringLiteral("Camera Station"), VersionFooterLink::Style::system,
                                         {{QStringLiteral("Camera"), QStringLiteral("USB Camera (046d:0825)")}}, &window,
                                         clock, &defaults);
    layout->addWidget(footer, 0, Qt::AlignHCenter);
    window.resize(1100, 680);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Goes through the footer, as the app does, and not through the sheet's constructor, so the
    // modality seen below is the one a user gets.
    footer->showDiagnostics();
    VersionDiagnosticsSheet *sheet = footer->diagnosticsSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(waitFor([&] { return sheet->isComplete(); }));
    EXPECT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == sheet; }));
    // Any overlap with the usable screen area is enough, because the exact position is up to the
    // window manager.
    EXPECT_TRUE(sheet->screen()->availableGeometry().intersects(sheet->frameGeometry()));

    QImage image;
    // An exposed window may not be painted yet, so the grab is repeated until the pixel is dark:
    // below 40 on qGray's scale of 0 to 255. The null check has to come first, since a failed grab
    // has no pixel to read.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        image = sheet->screen()->grabWindow(sheet->winId()).toImage();
        // The panel's corner is near-black once it is drawn.
        return !image.isNull() && qGray(image.pixel(4, 4)) < 40;
    }));
    // An unset variable reads as empty and nothing is written. Window id 0 means the whole screen,
    // so the picture also shows the station window behind the sheet.
    const QString folder = qEnvironmentVariable("QUIL_SHOT_DIR");
    if (!folder.isEmpty())
        sheet->screen()->grabWindow(0).save(folder + QStringLiteral("/diagnostics.png"));
}
