#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quil {

// The movies of `customerID` in `folder` (full paths), sorted by file name in
// code-point order. Hidden entries are skipped; a folder that cannot be listed
// gives an empty list. With `thumbnails`, the same read of the folder also
// gives every ".jpg" (in any case) that may be the thumbnail of one of them
// under another letter case or normal form: each holding the customer ID in
// any case, and each that is not plain ASCII (full paths, in the
// folder's order). Blocking: call it off the main thread.
QStringList listCustomerMovies(const QString &customerID, const QString &folder, QStringList *thumbnails = nullptr);

// The keys (FileSystem::nameKey) of the entries of `folder` that may be the
// same name as one beginning with `prefix`: each entry when `prefix` is not
// plain ASCII; else each beginning with it in any letter case, and each that
// is not plain ASCII. One read of the folder; empty when it cannot be listed.
QSet<QString> entryKeysThatMayBegin(const QString &folder, const QString &prefix);

// Orders by Unicode code point rather than by UTF-16 unit.
bool codePointLess(QStringView a, QStringView b);

} // namespace quil
