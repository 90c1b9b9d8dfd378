/*
 * Drives the footer line with synthetic mouse events and a ManualClock, covering its two gestures:
 * a tap that enlarges it for a while and a long press that opens the diagnostics sheet. Both start
 * timed waits on the clock, so most checks advance it to just before a limit and then onto it,
 * processing events in between so that woken waits can act. Further tests cover the wording of the
 * line, the clean-up when the footer is destroyed and its place in the mode picker.
 */
#include "Settings/VersionFooterLink.h"

#include "Settings/VersionDiagnosticsSheet.h"
#include "Shell/AppModePickerView.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

// The expected text is put together from the live version and processor, so it holds for any build
// on any machine.
TEST(VersionFooterLink, ShowsTheBuildAndItsProcessorFamily)
{
    VersionFooterLink footer(QStringLiteral("Camera Station"), VersionFooterLink::Style::system, {});
    EXPECT_EQ(footer.text(), AppVersionInfo::current().shortDescription() + QStringLiteral(" - Running On ") +
                                 VersionFooterLink::processorFamily());
    EXPECT_EQ(footer.modeName(), QStringLiteral("Camera Station"));
}

TEST(VersionFooterLink, TheProcessorWordIsTheMakerLinuxReports)
{
    struct Case {
        const char *cpuInfo;
        const char *arch;
        const char *word;
    };
    // Known vendors get a short word and an unknown one is shown as reported. With no vendor to go
    // by the architecture decides: x86_64 gives Intel, arm64 gives ARM, and riscv64 is shown as it
    // is.
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n", "x86_64", "Intel"},
        {"processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\n", "x86_64", "AMD"},
        {"vendor_id\t: CentaurHauls\n", "x86_64", "CentaurHauls"},
        {"", "x86_64", "Intel"},
        {"processor\t: 0\nCPU implementer\t: 0x41\n", "arm64", "ARM"},
        {"", "riscv64", "riscv64"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cpuInfo);
        EXPECT_EQ(VersionFooterLink::processorFamily(QString::fromLatin1(c.cpuInfo), QString::fromLatin1(c.arch)),
                  QString::fromLatin1(c.word));
    }
}

// Taps in a row, each with the clock's time before it; then whether the line
// is enlarged right after the last tap and 10 seconds after it.
TEST(VersionFooterLink, ATapEnlargesTheLineForTenSeconds)
{
    struct Case {
        const char *name;
        int taps;
        bool zoomedAfterLastTap;
    };
    const Case cases[] = {
        {"one tap", 1, true},
        {"a second tap shrinks at once", 2, false},
        {"a third tap starts the ten seconds anew", 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        VersionFooterLink footer(QStringLiteral("Camera Station"), VersionFooterLink::Style::system, {}, nullptr,
                                 clock);
        footer.show();
        // The taps fall at 0, 4 and 8 s. The first shrink would be due at 10 s; after a third tap
        // the line must still be enlarged at 17 s and shrink at 18 s, which proves that the
        // earlier wait was dropped.
        for (int tap = 0; tap < c.taps; ++tap) {
            if (tap > 0)
                clock.advance(4s);
            QTest::mouseClick(&footer, Qt::LeftButton);
        }
        EXPECT_EQ(footer.isZoomed(), c.zoomedAfterLastTap);
        if (!c.zoomedAfterLastTap) {
            // Goes from 4 s to 24 s, well past the 10 s at which the first tap's shrink would have
            // been due.
            clock.advance(20s);
            QCoreApplication::processEvents();
            EXPECT_FALSE(footer.isZoomed()) << "the first tap's shrink does not fire later";
            continue;
        }
        clock.advance(9s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(footer.isZoomed());
        clock.advance(1s);
        EXPECT_TRUE(waitFor([&] { return !footer.isZoomed(); }));
    }
}

namespace {

void sendMove(QWidget *widget, QPointF at)
{
    // A move is caused by no button, hence NoButton, while LeftButton is listed as still held
    // down. sendEvent() delivers it before returning, so the footer knows of the move before the
    // clock goes on.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

} // namespace

// A press held for a while, maybe moved, then released: does the diagnostics
// sheet open, and does the line count it as a tap?
TEST(VersionFooterLink, ALongPressOpensTheDiagnosticsSheet)
{
    // held is time on the manual clock and moveBy a sideways distance in pixels. zoomed tells
    // whether the release counted as a tap.
    struct Case {
        const char *name;
        std::chrono::milliseconds held;
        qreal moveBy;
        bool opens;
        bool zoomed;
    };
    // The cases sit on both sides of each limit: 1499 and 1500 ms, 10 and 11 pixels.
    const Case cases[] = {
        {"a click is a tap", 0ms, 0, false, true},
        {"shorter than the threshold does nothing but tap", 1499ms, 0, false, true},
        {"1.5 seconds opens the sheet", 1500ms, 0, true, false},
        {"a small wobble still opens it", 1500ms, 10, true, false},
        {"moving away cancels both", 1500ms, 11, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        UserDefaults defaults(QStringLiteral("test.footer.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                              UserDefaults::Access::ReadWrite, {});
        QWidget window;
        auto *footer = new VersionFooterLink(QStringLiteral("Sales Station"), VersionFooterLink::Style::system,
                                             {{QStringLiteral("Kiosk art"), QStringLiteral("built-in theme")}}, &window,
                                             clock, &defaults);
        window.show();
        const QPoint start = footer->rect().center();
        QTest::mousePress(footer, Qt::LeftButton, {}, start);
        if (c.moveBy > 0)
            sendMove(footer, QPointF(start) + QPointF(c.moveBy, 0));
        clock.advance(c.held);
        QCoreApplication::processEvents();
        EXPECT_EQ(footer->diagnosticsSheet() != nullptr, c.opens);
        // Released at the starting point even after a move, so the 11 pixel case shows that coming
        // back does not revive the tap.
        QTest::mouseRelease(footer, Qt::LeftButton, {}, start);
        EXPECT_EQ(footer->isZoomed(), c.zoomed);
        // A press let go at 1499 ms would pass the threshold during this extra wait if it were
        // still being timed. The total stays at 3 s at most, too short for the ten second shrink
        // or the sheet's thirty seconds to interfere.
        clock.advance(VersionFooterLink::kLongPressDuration);
        QCoreApplication::processEvents();
        EXPECT_EQ(footer->diagnosticsSheet() != nullptr, c.opens) << "a release ends the press for good";
        if (!c.opens)
            continue;
        VersionDiagnosticsSheet *sheet = footer->diagnosticsSheet();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->windowModality() == Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), &window);
        EXPECT_EQ(sheet->facts().modeName, QStringLiteral("Sales Station"));
        EXPECT_EQ(sheet->facts().extraRows, footer->extraRows());
        sheet->reject();
        // The sheet may go away some time after reject() returns, so this waits for the footer to
        // forget it.
        EXPECT_TRUE(waitFor([&] { return footer->diagnosticsSheet() == nullptr; })) << "closing it ends it";
    }
}

// The footer goes away with a shrink and a long press pending and its sheet
// open: none of it runs later, and the sheet goes with it.
TEST(VersionFooterLink, NothingFiresAfterItIsDestroyed)
{
    ManualClock clock;
    UserDefaults defaults(QStringLiteral("test.footer.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                          UserDefaults::Access::ReadWrite, {});
    QWidget window;
    auto *footer = new VersionFooterLink(QStringLiteral("Camera Station"), VersionFooterLink::Style::system, {}, &window,
                                         clock, &defaults);
    window.show();
    QTest::mouseClick(footer, Qt::LeftButton);
    ASSERT_TRUE(footer->isZoomed());
    // Never released, so the long press is still waiting when the footer is deleted.
    QTest::mousePress(footer, Qt::LeftButton, {}, footer->rect().center());
    footer->showDiagnostics();
    // A QPointer turns null when its object is destroyed, so it can be asked after the delete,
    // where a plain pointer would dangle.
    QPointer<VersionDiagnosticsSheet> sheet = footer->diagnosticsSheet();
    ASSERT_TRUE(sheet);
    EXPECT_GE(clock.sleeperCount(), 3) << "the shrink, the long press and the sheet's self-closing wait";

    // The window lives on, and it is the sheet's parent, so the footer itself has to take the
    // sheet down. The checks follow without processing events: sheet and waits must be gone by the
    // time the delete returns.
    delete footer;
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(clock.sleeperCount(), 0);
    // Longer than all three waits (10 s, 1.5 s and 30 s), so one that had survived would come due
    // here.
    clock.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.findChildren<VersionDiagnosticsSheet *>().isEmpty());
}

TEST(VersionFooterLink, TheModePickerShowsOneAtItsFoot)
{
    UserDefaults defaults(QStringLiteral("test.footer.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                          UserDefaults::Access::ReadWrite, {});
    AppModePickerView picker(defaults);
    picker.resize(700, 500);
    picker.show();
    // Looked up by type, so the footer needs no object name, unlike the General button below.
    auto *footer = picker.findChild<VersionFooterLink *>();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->modeName(), QStringLiteral("Mode picker"));
    EXPECT_EQ(footer->style(), VersionFooterLink::Style::system);
    EXPECT_TRUE(footer->isVisible());
    // Below the cards and the General button.
    EXPECT_GT(footer->geometry().top(), picker.findChild<QWidget *>(QStringLiteral("generalButton"))->geometry().bottom());
}
