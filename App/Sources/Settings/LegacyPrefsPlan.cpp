/*
 * Sorts the raw settings of the older application into three groups and, in a separate step,
 * writes the accepted ones to the store. planLegacyImport judges each key by name first, then by
 * whether it is known, and last by its value; it writes nothing. applyLegacyImport takes the
 * groups as they are given, without judging them again, so it relies on the plan having been made
 * first. legacyValueText serves its log lines.
 */
#include "Settings/LegacyPrefsPlan.h"

#include "Settings/PlistValue.h"
#include "Settings/SettingsValueCheck.h"

#include "Common/AppPrefs.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

namespace quil {

// Looks at the name alone, case-sensitively, and the first match gives the reason. No value means
// that the key isn't skipped by name, not that it will be imported.
std::optional<QString> legacySkipReason(const QString &key)
{
    static const QStringList deviceKeys{QStringLiteral("prefLastCaptureDeviceVideo"),
                                        QStringLiteral("prefLastCaptureDeviceAudio"),
                                        QStringLiteral("prefDesiredCamera"), QStringLiteral("prefDesiredMicrophone")};
    if (deviceKeys.contains(key))
        return QStringLiteral("USB-port-based device ID — this app picks the external camera and its own audio");
    if (key == QStringLiteral("prefAppVersion"))
        return QStringLiteral("old app's version string");
    if (key == QStringLiteral("prefLegacyImportOffered"))
        return QStringLiteral("import bookkeeping");
    // Matches by ending, so a new key with this suffix is skipped without being listed here.
    if (key.endsWith(QStringLiteral("AliasData")))
        return QStringLiteral("old app's folder bookmark — the folder path itself is imported");
    if (key.endsWith(QStringLiteral("IsValid")))
        return QStringLiteral("old app's folder-check flag");
    return std::nullopt;
}

std::optional<QString> legacyValueRefusal(const QString &key, const QVariant &value)
{
    if (key == QStringLiteral("prefStartupMode")) {
        // Anything that isn't a number, or has no whole value, becomes -1 and is refused as
        // "station mode -1"; a stored 3 is refused as "station mode 3". Both outcomes return here,
        // so this key never reaches the general value check below.
        const qlonglong mode = PlistValue::isNumber(value) ? PlistValue::wholeNumber(value).value_or(-1) : -1;
        if (mode == 1 || mode == 2)
            return std::nullopt;
        return QStringLiteral("station mode %1 isn't in this app (DVD station shelved)").arg(mode);
    }
    if (const auto problem = SettingsValueCheck::problem(key, value))
        return QStringLiteral("value ") + *problem;
    return std::nullopt;
}

LegacyPrefsPlan planLegacyImport(const QVariantMap &raw, const QSet<QString> &known)
{
    // QVariantMap iterates its keys in ascending order of their UTF-16 units,
    // which for these ASCII keys is the order of their Unicode scalars.
    LegacyPrefsPlan plan;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        // The skip test comes before the `known` test, so a key that passes both is still refused.
        // Each key takes one branch, which makes the sizes of the three groups add up to that of
        // `raw`. For example, prefAppVersion, a known prefStartupMode of 3 and one unknown key
        // give two refused, one not used and none imported.
        if (const auto reason = legacySkipReason(it.key())) {
            plan.refused.append({it.key(), *reason});
        } else if (known.contains(it.key())) {
            if (const auto refusal = legacyValueRefusal(it.key(), it.value()))
                plan.refused.append({it.key(), *refusal});
            else
                plan.imported.insert(it.key(), it.value());
        } else {
            plan.notUsed.append(it.key());
        }
    }
    return plan;
}

QString legacyValueText(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("nil");
    if (const auto text = PlistValue::text(value))
        return QLatin1Char('"') + *text + QLatin1Char('"');
    if (PlistValue::isNumber(value))
        return PlistValue::numberText(value);
    if (PlistValue::isData(value))
        return QStringLiteral("<data>");
    // Lists and maps show just their size, which keeps a log line short however much they hold.
    if (PlistValue::isList(value))
        return QStringLiteral("<%1 items>").arg(value.toList().size());
    if (PlistValue::isMap(value))
        return QStringLiteral("<%1 entries>").arg(value.toMap().size());
    // The "+0000" is fixed text and holds because the time is converted to UTC first: 14:30 at two
    // hours ahead of UTC is shown as 12:30:00 +0000.
    if (PlistValue::isDate(value))
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    return value.toString();
}

std::optional<QDateTime> fileModificationDate(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo follows symbolic links, so a link whose target is gone gives nothing as well.
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

// Only `imported` reaches the store; `refused` and `notUsed` serve the log. The palette step needs
// a QApplication and is left out in a process without one.
void applyLegacyImport(UserDefaults &defaults, const QVariantMap &imported, const QList<LegacyPrefsPlan::Skip> &refused,
                       const QStringList &notUsed, const QString &source)
{
    for (auto it = imported.cbegin(); it != imported.cend(); ++it)
        defaults.set(it.key(), it.value());
    // Comes from here and not from the old settings, since legacySkipReason refuses this key in a
    // plan.
    defaults.set(QStringLiteral("prefLegacyImportOffered"), true);
    // The menu bar and tray follow the store's change signal; the palette is set here.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppPrefs::applyAppearance(defaults);

    auto &log = Log::shared();
    // One pass of arg(), so a source text holding "%3" stays as it is.
    log.info("prefs", QStringLiteral("Imported %1 settings from %2; skipped %3 on purpose, %4 not used here")
                          .arg(QString::number(imported.size()), source, QString::number(refused.size()),
                               QString::number(notUsed.size())));
    for (auto it = imported.cbegin(); it != imported.cend(); ++it)
        log.info("prefs", QStringLiteral("  imported ") + it.key() + QStringLiteral(" = ") + legacyValueText(it.value()));
    for (const auto &skip : refused)
        log.info("prefs", QStringLiteral("  skipped ") + skip.key + QStringLiteral(": ") + skip.reason);
    // Left out when empty, as the line would then end after its colon.
    if (!notUsed.isEmpty())
        log.info("prefs", QStringLiteral("  not used here: ") + notUsed.join(QStringLiteral(", ")));
}

} // namespace quil
