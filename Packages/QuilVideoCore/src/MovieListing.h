#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quil {

// The movies of `customerID` in `folder` (full paths), sorted by file name in
// code-point order. Hidden entries are skipped; a folder that cannot be listed
// gives an empty list. Blocking: call it off the main thread.
QStringList listCustomerMovies(const QString &customerID, const QString &folder);

// Orders by Unicode code point rather than by UTF-16 unit.
bool codePointLess(QStringView a, QStringView b);

} // namespace quil
