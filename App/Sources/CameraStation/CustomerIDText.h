#pragma once

#include <QString>

namespace quil {

// How the Camera Station's status line and log show a customer ID.
struct CustomerIDText {
    // "CustomerID=[code]".
    static QString status(const QString &code);
    // One line, short: a refused ID may be kilobytes long.
    static QString shown(const QString &id);
    // Why `id` did not become the customer.
    static QString refused(const QString &id);
};

} // namespace quil
