/*
 * Maps a level to its letter in a log line and to its picker text.
 */
#include "QuilLog/LogLevel.h"

namespace quil {

QString logLevelLetter(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return QStringLiteral("E");
    case LogLevel::Info:
        return QStringLiteral("I");
    case LogLevel::Debug:
        return QStringLiteral("D");
    }
    // Reached only by a value cast from outside the enum, which then reads as info in the log.
    return QStringLiteral("I");
}

QString logLevelLabel(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return QStringLiteral("Errors only");
    case LogLevel::Info:
        return QStringLiteral("Normal (info + errors)");
    case LogLevel::Debug:
        return QStringLiteral("Verbose (all)");
    }
    return QString();
}

} // namespace quil
