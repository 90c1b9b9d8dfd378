#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// How a typed customer entry is to be read.
enum class EntryType { Name, Email, Mobile };

// "name", "email", "mobile".
QString rawValue(EntryType type);
// Exact match only.
std::optional<EntryType> entryTypeFromRaw(const QString &raw);
const QList<EntryType> &allEntryTypes();

size_t qHash(EntryType type, size_t seed = 0);

} // namespace quil
