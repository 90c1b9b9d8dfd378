#pragma once

#include <QString>

namespace quil {

// One quantity tier of a package's price list. A plain value.
struct QuilPackagePrice {
    qint64 startQuantity = 1; // the quantity from which the tier applies
    QString amount;           // as written, trimmed

    friend bool operator==(const QuilPackagePrice &, const QuilPackagePrice &) = default;
};

} // namespace quil
