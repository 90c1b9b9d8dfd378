/*
 * Describes the operating system and the machine. A model that is missing, unreadable or blank is
 * "?", which hardwareModel takes as the sign to try its next source.
 */
#include "QuilPlatform/SystemInfo.h"

#include <QFile>
#include <QSysInfo>

namespace quil {

namespace {

// Firmware strings are short; a bound keeps a strange file from being read whole.
constexpr qint64 kMaxSystemStringBytes = 4096;

} // namespace

QString SystemInfo::osDescription()
{
    return QSysInfo::prettyProductName();
}

QString SystemInfo::hardwareModel()
{
    // DMI comes first, then the device tree, which boards without DMI provide.
    for (const char *path : {"/sys/devices/virtual/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        const QString model = readSystemString(QString::fromLatin1(path));
        if (model != QLatin1String("?"))
            return model;
    }
    return QStringLiteral("?");
}

QString SystemInfo::readSystemString(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    QByteArray bytes = file.read(kMaxSystemStringBytes);
    // Device-tree strings end in a NUL that would otherwise stay in the text: "Board\0" becomes
    // "Board".
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    if (const qsizetype newline = bytes.indexOf('\n'); newline >= 0)
        bytes.truncate(newline);
    const QString text = QString::fromUtf8(bytes).trimmed();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace quil
