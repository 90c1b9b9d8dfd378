/*
 * Checks that the clean-up of a stored single-window setting removes that one key, leaves its
 * neighbours, and stays quiet when there is nothing to remove.
 */
#include "CameraStation/RemoveRetiredSingleWindowMode.h"

#include <QuilPlatform/UserDefaults.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quil;

TEST(RemoveRetiredSingleWindowMode, RemovesOnlyThatKeyAndOnlyWhenStored)
{
    UserDefaults defaults(QStringLiteral("test.RetiredKey"), UserDefaults::Access::ReadWrite,
                          QStringList{QStringLiteral("QuilVideoAppTests")});
    defaults.setPersistentDomain({{QStringLiteral("prefSingleWindowMode"), QStringLiteral("anything")},
                                  {QStringLiteral("prefStartupMode"), 1}});
    removeRetiredSingleWindowMode(defaults);
    // The number was stored as an int but reads back as a qlonglong.
    EXPECT_EQ(defaults.persistentDomain(), (QVariantMap{{QStringLiteral("prefStartupMode"), qlonglong(1)}}));

    // Attached after the first removal, so it counts just the second call's signals.
    QSignalSpy changes(&defaults, &UserDefaults::changed);
    removeRetiredSingleWindowMode(defaults);
    EXPECT_EQ(changes.count(), 0);
}
