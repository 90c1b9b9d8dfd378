// The one main of every test executable: a QApplication on the offscreen
// platform, with HOME, the XDG folders and the shared folder in a fresh temp
// folder, so no test reads or writes the real user's files.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quil-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    const auto place = [&](const char *variable, const QString &sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    };
    place("HOME", QString());
    place("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    place("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    place("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    place("XDG_STATE_HOME", QStringLiteral("/.local/state"));
    place("QUIL_SHARED_FOLDER", QStringLiteral("/Shared"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuilTests"));
    QCoreApplication::setApplicationName(QStringLiteral("QuilTests"));
    return RUN_ALL_TESTS();
}
