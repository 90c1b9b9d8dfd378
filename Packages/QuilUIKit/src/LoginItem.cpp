#include "QuilUIKit/LoginItem.h"

#include <QuilCore/BuildStamp.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/Workspace.h>

#include <QCoreApplication>

namespace quil {

AutostartEntry LoginItem::mainApp()
{
    return AutostartEntry(BuildStamp::bundleIdentifier(), BuildStamp::appName(), {bundlePath()});
}

QString LoginItem::bundlePath()
{
    return QCoreApplication::applicationFilePath();
}

bool LoginItem::isInApplicationsFolder()
{
    return bundlePath().startsWith(QStringLiteral("/usr/"));
}

LoginItem::Status LoginItem::status()
{
    return mainApp().status();
}

bool LoginItem::isEnabled()
{
    return status() == Status::Enabled;
}

void LoginItem::registerItem()
{
    mainApp().registerEntry();
}

void LoginItem::unregisterItem()
{
    mainApp().unregisterEntry();
}

void LoginItem::openSystemSettings()
{
    const QString folder = mainApp().folder();
    try {
        FileSystem::createFolder(folder);
    } catch (const PlatformError &) {
        // The file manager then says what is wrong with the folder.
    }
    Workspace::openFolder(folder);
}

QString LoginItem::statusName(Status status)
{
    switch (status) {
    case Status::NotRegistered: return QStringLiteral(".notRegistered");
    case Status::Enabled: return QStringLiteral(".enabled");
    case Status::RequiresApproval: return QStringLiteral(".requiresApproval");
    case Status::NotFound: return QStringLiteral(".notFound");
    }
    return QStringLiteral("unknown (%1)").arg(static_cast<int>(status));
}

std::optional<QString> LoginItem::statusExplanation(Status status)
{
    switch (status) {
    case Status::NotRegistered: return QStringLiteral("Not registered. This is also where you land after unregister().");
    case Status::Enabled: return QStringLiteral("Will launch at login.");
    case Status::RequiresApproval:
        return QStringLiteral("Registered, but switched off by the user in Settings. register() cannot override this — only "
                              "the user can turn it back on.");
    case Status::NotFound:
        return QStringLiteral("The system can't find the bundle it was registered for — usually a build that has moved, or "
                              "been re-signed, since registering.");
    }
    return std::nullopt;
}

} // namespace quil
