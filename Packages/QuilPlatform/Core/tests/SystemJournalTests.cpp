/*
 * Checks that a journal object keeps its two names and that sending at five priorities returns
 * without a positive result.
 */
#include <QuilPlatform/SystemJournal.h>

#include <gtest/gtest.h>

using namespace quil;

TEST(SystemJournal, SendsOrReportsWithoutThrowing)
{
    const SystemJournal journal(QStringLiteral("org.quil.tests"), QStringLiteral("QuilLog"));
    EXPECT_EQ(journal.identifier(), QStringLiteral("org.quil.tests"));
    EXPECT_EQ(journal.category(), QStringLiteral("QuilLog"));
    // Without a journal daemon the call reports an errno; a '%' is never a format.
    for (const auto priority : {SystemJournal::Priority::Fault, SystemJournal::Priority::Error,
                                SystemJournal::Priority::Notice, SystemJournal::Priority::Info,
                                SystemJournal::Priority::Debug}) {
        // Zero or a negative errno both pass, so the result does not depend on a running daemon.
        EXPECT_LE(journal.send(priority, QStringLiteral("100% %s %n\nsecond line")), 0);
    }
}
