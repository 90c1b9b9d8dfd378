#pragma once

#include <QByteArray>
#include <QString>

namespace quil::test {

// Writes `bytes` to `path`, making the folders it needs; a file that cannot
// be written fails the test. Answers `path`.
QString writeFile(const QString &path, const QByteArray &bytes);
// The bytes of the file at `path`; empty when there is none or it cannot be read.
QByteArray readFile(const QString &path);

} // namespace quil::test
