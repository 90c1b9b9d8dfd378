/*
 * Converts entry types to their raw texts and back, and hashes a type by that text. A new type
 * needs both a case in rawValue() and an entry in allEntryTypes(), which is the list
 * entryTypeFromRaw() searches.
 */
#include "QuilVideoCore/EntryType.h"

#include <QuilPlatform/RawValueChoice.h>

#include <QHash>

namespace quil {

QString rawValue(EntryType type)
{
    switch (type) {
    case EntryType::Name:
        return QStringLiteral("name");
    case EntryType::Email:
        return QStringLiteral("email");
    case EntryType::Mobile:
        return QStringLiteral("mobile");
    }
    return {};
}

std::optional<EntryType> entryTypeFromRaw(const QString &raw)
{
    return choiceFromRawValue(allEntryTypes(), raw);
}

const QList<EntryType> &allEntryTypes()
{
    static const QList<EntryType> all{EntryType::Name, EntryType::Email, EntryType::Mobile};
    return all;
}

size_t qHash(EntryType type, size_t seed)
{
    return qHash(rawValue(type), seed);
}

} // namespace quil
