#pragma once

#include <QVariant>

#include <optional>

namespace quil {

// What a stored setting counts as, for the readers that take only a value of
// the right kind and treat anything else as missing. One rule for every such
// reader, so a value that one reader accepts reads the same in another:
//   truth value:  a stored Boolean (<true/> or <false/>); a number or a text
//                 such as "NO" is not one.
//   whole number: a stored integer; a Boolean, a real (even 7.0) or numeric
//                 text is not one. The settings windows store integers.
// Pure functions of the value: any thread may call them.
class StoredValue {
public:
    static std::optional<bool> truthValue(const QVariant &value);
    static std::optional<qlonglong> wholeNumber(const QVariant &value);
};

} // namespace quil
