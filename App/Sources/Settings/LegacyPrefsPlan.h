#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quil {

class UserDefaults;

// The verdict on every key of the 2.x application's settings: taken over
// unchanged, refused with a reason the user sees, or not used here. Every key
// read is in exactly one of the three, each in ascending key order.
struct LegacyPrefsPlan {
    struct Skip {
        QString key;
        QString reason;
        bool operator==(const Skip &) const = default;
    };

    QVariantMap imported;
    QList<Skip> refused;
    QStringList notUsed;

    bool operator==(const LegacyPrefsPlan &) const = default;
};

LegacyPrefsPlan planLegacyImport(const QVariantMap &raw, const QSet<QString> &known);
// The keys the 2.x application kept for itself, whatever their value.
std::optional<QString> legacySkipReason(const QString &key);
// A value this application cannot take for `key`: a station mode it doesn't
// have, or a value the settings would refuse if typed in (see SettingsValueCheck).
std::optional<QString> legacyValueRefusal(const QString &key, const QVariant &value);
// The short display form of any settings value; an invalid QVariant is no value.
QString legacyValueText(const QVariant &value);
// Nothing when the file's attributes can't be read.
std::optional<QDateTime> fileModificationDate(const QString &path);

// Writes a confirmed import into `defaults`, marks the 2.x offer as made,
// re-applies the menu bar, tray and appearance, and logs what was done under "prefs".
void applyLegacyImport(UserDefaults &defaults, const QVariantMap &imported, const QList<LegacyPrefsPlan::Skip> &refused,
                       const QStringList &notUsed, const QString &source);

} // namespace quil
