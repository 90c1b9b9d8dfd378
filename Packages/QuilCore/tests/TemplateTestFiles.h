#pragma once

// Small helpers shared by the template tests: files written into a
// QTemporaryDir and read back byte for byte.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace quil::test {

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace quil::test
