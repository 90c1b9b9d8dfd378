#include "Settings/VersionFooterLink.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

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
        for (int tap = 0; tap < c.taps; ++tap) {
            if (tap > 0)
                clock.advance(4s);
            QTest::mouseClick(&footer, Qt::LeftButton);
        }
        EXPECT_EQ(footer.isZoomed(), c.zoomedAfterLastTap);
        if (!c.zoomedAfterLastTap) {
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
