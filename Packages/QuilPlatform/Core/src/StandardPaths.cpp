/*
 * Maps each kind of user folder to a path string and creates none of them. Standard locations come
 * from QStandardPaths through writable, while logs and sharedFolder read an environment variable
 * and fall back to a fixed place.
 */
#include "QuilPlatform/StandardPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace quil {

namespace {

QString writable(QStandardPaths::StandardLocation location)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

} // namespace

QString StandardPaths::logs()
{
    // Qt 6.4 has no state location: follow the XDG rule, and keep test mode's redirection.
    QString state;
    if (QStandardPaths::isTestModeEnabled())
        state = home() + QStringLiteral("/.qttest/state");
    else if (const auto fromEnv = qEnvironmentVariable("XDG_STATE_HOME"); QDir::isAbsolutePath(fromEnv))
        state = fromEnv;
    else
        state = home() + QStringLiteral("/.local/state");
    // With XDG_STATE_HOME set to "/data/state/", the joined "/data/state//Logs" is cleaned to
    // "/data/state/Logs". An unset or relative variable is not an absolute path and gives
    // ~/.local/state/Logs.
    return QDir::cleanPath(state + QStringLiteral("/Logs"));
}

QString StandardPaths::applicationSupport()
{
    return writable(QStandardPaths::GenericDataLocation);
}

QString StandardPaths::caches()
{
    return writable(QStandardPaths::GenericCacheLocation);
}

QString StandardPaths::preferences()
{
    return writable(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Preferences");
}

QString StandardPaths::movies()
{
    return writable(QStandardPaths::MoviesLocation);
}

QString StandardPaths::pictures()
{
    return writable(QStandardPaths::PicturesLocation);
}

QString StandardPaths::desktop()
{
    return writable(QStandardPaths::DesktopLocation);
}

QString StandardPaths::downloads()
{
    return writable(QStandardPaths::DownloadLocation);
}

QString StandardPaths::home()
{
    return QDir::cleanPath(QDir::homePath());
}

QString StandardPaths::sharedFolder()
{
    const auto fromEnv = qEnvironmentVariable("QUIL_SHARED_FOLDER");
    // A variable set to nothing counts as unset.
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    return QStringLiteral("/home/Shared");
}

} // namespace quil
