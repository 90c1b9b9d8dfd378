/*
 * Checks that the standard folders resolve beneath the current home directory, and that the shared
 * folder follows its environment variable as it stands at each call.
 */
#include <QuilPlatform/StandardPaths.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace quil;

TEST(StandardPaths, AllLieUnderTheTestHomeAndSharedFolderFollowsTheEnvironment)
{
    const QString home = QDir::homePath();
    for (const QString &path : {StandardPaths::logs(), StandardPaths::applicationSupport(), StandardPaths::caches(),
                                StandardPaths::preferences(), StandardPaths::movies(), StandardPaths::pictures()}) {
        SCOPED_TRACE(path.toStdString());
        // The added slash keeps a sibling such as /home/ann2 from passing for something under
        // /home/ann.
        EXPECT_TRUE(path.startsWith(home + QLatin1Char('/')));
    }
    EXPECT_TRUE(StandardPaths::logs().endsWith(QStringLiteral("/Logs")));
    EXPECT_TRUE(StandardPaths::preferences().endsWith(QStringLiteral("/Preferences")));

    const QByteArray saved = qgetenv("QUIL_SHARED_FOLDER");
    qputenv("QUIL_SHARED_FOLDER", "/tmp/elsewhere/");
    // The trailing slash of the variable is dropped from the result.
    EXPECT_EQ(StandardPaths::sharedFolder(), QStringLiteral("/tmp/elsewhere"));
    qunsetenv("QUIL_SHARED_FOLDER");
    EXPECT_EQ(StandardPaths::sharedFolder(), QStringLiteral("/home/Shared"));
    qputenv("QUIL_SHARED_FOLDER", saved);
}
