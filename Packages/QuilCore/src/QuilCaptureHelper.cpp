/*
 * Turns the words "canon" and "nikon" into helper values and starts the matching helper program. A
 * value's kind selects its bundle identifier, and the program path is derived from that
 * identifier. Launching looks for a running instance first, then throws if the program is not
 * installed, and only then starts a new process.
 */
#include "QuilCore/QuilCaptureHelper.h"

#include "QuilCore/AppLaunchError.h"

#include <QuilPlatform/StandardPaths.h>

namespace quil {

// description() reads m_bundleIdentifier, so that member has to be declared before m_text in the
// class.
AppLaunchError::AppLaunchError(Kind kind, QString bundleIdentifier)
    : m_kind(kind), m_bundleIdentifier(std::move(bundleIdentifier)), m_text(description().toStdString())
{
}

QString AppLaunchError::description() const
{
    // The part after the last dot is the readable name: "org.quil.QuilCanonHelper" gives
    // "QuilCanonHelper".
    const QString name = m_bundleIdentifier.section(u'.', -1);
    return name + QStringLiteral(" is not installed (no application found for \"") + m_bundleIdentifier
           + QStringLiteral("\")");
}

std::optional<QuilCaptureHelper> QuilCaptureHelper::fromText(const QString &text)
{
    // The comparison is exact, so "Canon" with a capital gives nullopt.
    if (text == u"canon")
        return QuilCaptureHelper(Kind::Canon);
    if (text == u"nikon")
        return QuilCaptureHelper(Kind::Nikon);
    return std::nullopt;
}

QList<QuilCaptureHelper> QuilCaptureHelper::allCases()
{
    return {QuilCaptureHelper(Kind::Canon), QuilCaptureHelper(Kind::Nikon)};
}

QString QuilCaptureHelper::text() const
{
    return m_kind == Kind::Canon ? QStringLiteral("canon") : QStringLiteral("nikon");
}

QString QuilCaptureHelper::bundleIdentifier() const
{
    return m_kind == Kind::Canon ? QStringLiteral("org.quil.QuilCanonHelper") : QStringLiteral("org.quil.QuilNikonHelper");
}

QString QuilCaptureHelper::programPath() const
{
    return QStringLiteral("/opt/quil/bin/") + bundleIdentifier().section(u'.', -1);
}

QString QuilCaptureHelper::sharedFolder() const
{
    // The trailing slash is part of the result, so a file name can be appended directly.
    return StandardPaths::sharedFolder() + (m_kind == Kind::Canon ? QStringLiteral("/QuilCanon/")
                                                                   : QStringLiteral("/QuilNikon/"));
}

QuilCaptureHelper::LaunchResult QuilCaptureHelper::launch(bool activates) const
{
    return launchApplication(bundleIdentifier(), programPath(), {}, activates);
}

QuilCaptureHelper::LaunchResult QuilCaptureHelper::launchApplication(const QString &bundleIdentifier,
                                                                     const QString &programPath,
                                                                     const QStringList &arguments, bool activates)
{
    Q_UNUSED(activates);
    // A running instance is returned with true as the second field, and the arguments are not
    // passed on to it.
    if (const auto running = ApplicationLauncher::runningApplication(bundleIdentifier, programPath))
        return {*running, true};
    if (!ApplicationLauncher::isInstalled(programPath))
        throw AppLaunchError(AppLaunchError::Kind::NotInstalled, bundleIdentifier);
    return {ApplicationLauncher::launch(bundleIdentifier, programPath, arguments), false};
}

} // namespace quil
