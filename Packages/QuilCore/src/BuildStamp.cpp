/*
 * Hands out the identity of the build: fixed names for the program, and version, build number,
 * commit and compiler code from macros in the generated header. Those macros must be string
 * literals, since QStringLiteral accepts nothing else.
 */
#include "QuilCore/BuildStamp.h"

// Rewritten by every build; only this file recompiles when it changes.
#include "BuildStampValues.h"

#include <QtGlobal>

namespace quil {

QString BuildStamp::appName()
{
    return QStringLiteral("QuilVideo");
}

QString BuildStamp::bundleIdentifier()
{
    return QStringLiteral("org.quil.QuilVideo");
}

QString BuildStamp::version()
{
    return QStringLiteral(QUIL_STAMP_VERSION);
}

QString BuildStamp::buildNumber()
{
    return QStringLiteral(QUIL_STAMP_BUILD_NUMBER);
}

QString BuildStamp::commitHash()
{
    return QStringLiteral(QUIL_STAMP_COMMIT_HASH);
}

QString BuildStamp::compilerVersionCode()
{
    return QStringLiteral(QUIL_STAMP_COMPILER_CODE);
}

QString BuildStamp::sdkName()
{
    // QT_VERSION_STR is the Qt version compiled against, not the one loaded at run time.
    return QStringLiteral("Qt " QT_VERSION_STR);
}

} // namespace quil
