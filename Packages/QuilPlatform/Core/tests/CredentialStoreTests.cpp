/*
 * Checks how a credential store keeps, replaces and removes secrets, first with no keyring on the
 * session bus and then with a real daemon. The keyring helper starts the daemon and, when
 * destroyed, waits until its bus name is gone, so the bus is left as it was found. Each test gives
 * the store a folder inside its own temporary directory, so that a clear file can be looked for on
 * disk.
 */
#include "QuilPlatform/CredentialStore.h"

#include "QuilPlatform/PlatformError.h"

#include <QuilTestSupport/MessageCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The connection is asked first, because interface() is null on a bus that is not connected.
bool secretServiceOwned()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// A failed ASSERT leaves just this helper, not the test that called it. The owner-only mode
// matches what the store itself gives a file it writes.
void writeClearFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// Runs before the keyring tests below: the test's own session bus has no keyring yet.
TEST(CredentialStore, WithoutAKeyringKeepsASecretInAFileOnlyItsUserCanRead)
{
    ASSERT_FALSE(secretServiceOwned()) << "the tests' own session bus runs no keyring";
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("credentials"));
    CredentialStore store(folder);
    EXPECT_EQ(store.keeper(), CredentialStore::Keeper::File);
    EXPECT_FALSE(store.secret(QStringLiteral("keypw")));

    // Capturing starts after the store is built and read once, so the note counted below has to
    // come from a later write or read.
    test::MessageCapture messages;
    store.setSecret(QStringLiteral("keypw"), QStringLiteral("0a1b2c3d"));
    EXPECT_EQ(store.secret(QStringLiteral("keypw")), QStringLiteral("0a1b2c3d"));
    // Qt gives each class of user one hex digit, with group in 0x0070 and others in 0x0007, so
    // 0x0077 covers both.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0); // nothing for group or others
    const QFileInfo file(folder + QStringLiteral("/keypw"));
    EXPECT_EQ(file.permissions() & 0x0077, 0);
    // Said once a run, and never with the secret.
    int notes = 0;
    for (const QString &message : messages.messages()) {
        notes += message.startsWith(QStringLiteral("Credentials: no keyring (Secret Service) runs"));
        EXPECT_FALSE(message.contains(QStringLiteral("0a1b2c3d")));
    }
    EXPECT_EQ(notes, 1) << messages.messages().join(u'\n').toStdString();

    store.setSecret(QStringLiteral("keypw"), QStringLiteral("ffff0000"));
    EXPECT_EQ(store.secret(QStringLiteral("keypw")), QStringLiteral("ffff0000"));
    // A null value removes the secret: the name reads as unset again and its file goes, rather
    // than staying behind empty.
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
    // From the credentials folder, "../escape" would have landed here, directly under the root.
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("escape"))));
}

// A desktop keyring on the tests' own session bus, with an unlocked login
// collection kept in a temporary folder. Stopped when the object goes.
class TestKeyring {
public:
    // m_running stays false if the program is missing, does not start or does not take the bus
    // name in time; the test then skips instead of failing.
    TestKeyring()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty())
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Home, data and runtime folders all point into the temporary folder, which keeps the
        // user's own login keyring out of the test.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // In the foreground the daemon stays this QProcess's child, so the destructor can stop it.
        m_daemon.start(program, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                 QStringLiteral("--components=secrets")});
        if (!m_daemon.waitForStarted())
            return;
        // The login collection's password, read from standard input.
        m_daemon.write("test password");
        // The password has no newline after it, so the end of input is what marks its end.
        m_daemon.closeWriteChannel();
        m_running = test::waitFor([] { return secretServiceOwned(); });
    }
    // Asks the daemon to end, kills it after ten seconds, then waits for the bus to drop the name
    // so that a later secretServiceOwned() is not true by leftover.
    ~TestKeyring()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
        m_daemon.waitForFinished(10000);
        test::waitFor([] { return !secretServiceOwned(); });
    }
    bool isRunning() const { return m_running; }

private:
    // Declared before the process and so destroyed after it: the folder outlives the daemon that
    // writes there.
    QTemporaryDir m_home;
    QProcess m_daemon;
    bool m_running = false;
};

TEST(CredentialStoreWithKeyring, KeepsSecretsInTheKeyringAndMovesAClearFileThere)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("credentials"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Left by a run without a keyring.
    const QString clearFile = folder + QStringLiteral("/keypw");
    writeClearFile(clearFile, "0a1b2c3d");

    TestKeyring keyring;
    if (!keyring.isRunning())
        GTEST_SKIP() << "no keyring to run here (gnome-keyring-daemon)";
    CredentialStore store(folder);
    EXPECT_EQ(store.keeper(), CredentialStore::Keeper::SecretService);
    EXPECT_EQ(store.secret(QStringLiteral("keypw")), QStringLiteral("0a1b2c3d"));
    EXPECT_FALSE(QFile::exists(clearFile)) << "nothing stays in the clear";
    // The clear file is gone by now, so a second store can only have this value from the keyring.
    EXPECT_EQ(CredentialStore(folder).secret(QStringLiteral("keypw")), QStringLiteral("0a1b2c3d"));

    store.setSecret(QStringLiteral("keypw"), QStringLiteral("ffff0000"));
    EXPECT_EQ(store.secret(QStringLiteral("keypw")), QStringLiteral("ffff0000"));
    EXPECT_FALSE(QFile::exists(clearFile));
    EXPECT_TRUE(QDir(folder).isEmpty());
    // Another folder's secrets are apart.
    EXPECT_FALSE(CredentialStore(root.filePath(QStringLiteral("other"))).secret(QStringLiteral("keypw")));

    store.removeSecret(QStringLiteral("keypw"));
    EXPECT_FALSE(store.secret(QStringLiteral("keypw")));
    // The name rule holds whichever keeper is in use.
    EXPECT_THROW(store.setSecret(QStringLiteral("../escape"), QStringLiteral("x")), PlatformError);
}

} // namespace
