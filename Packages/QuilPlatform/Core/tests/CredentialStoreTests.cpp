#include "QuilPlatform/CredentialStore.h"

#include "QuilPlatform/PlatformError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

TEST(CredentialStore, KeepsASecretInAFileOnlyItsUserCanRead)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("credentials"));
    CredentialStore store(folder);
    EXPECT_FALSE(store.secret(QStringLiteral("keypw")));

    store.setSecret(QStringLiteral("keypw"), QStringLiteral("0a1b2c3d"));
    EXPECT_EQ(store.secret(QStringLiteral("keypw")), QStringLiteral("0a1b2c3d"));
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0); // nothing for group or others
    const QFileInfo file(folder + QStringLiteral("/keypw"));
    EXPECT_EQ(file.permissions() & 0x0077, 0);

    store.setSecret(QStringLiteral("keypw"), QStringLiteral("ffff0000"));
    EXPECT_EQ(store.secret(QStringLiteral("keypw")), QStringLiteral("ffff0000"));
    store.setSecret(QStringLiteral("keypw"), QString());
    EXPECT_FALSE(store.secret(QStringLiteral("keypw")));
    EXPECT_FALSE(QFile::exists(file.filePath()));
}

TEST(CredentialStore, ANameNeverLeavesItsFolder)
{
    QTemporaryDir root;
    CredentialStore store(root.filePath(QStringLiteral("credentials")));
    for (const char *name : {"", ".", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(store.setSecret(QString::fromLatin1(name), QStringLiteral("x")), PlatformError);
    }
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("escape"))));
}

} // namespace
