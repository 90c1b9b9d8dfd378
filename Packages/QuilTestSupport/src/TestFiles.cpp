/*
 * Writes and reads whole files for tests, creating parent folders as needed; a failed write is
 * recorded as a non-fatal test failure and the path is still returned.
 */
#include "QuilTestSupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quil::test {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << file.errorString().toStdString();
        return path;
    }
    if (file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write all of " << path.toStdString() << ": " << file.errorString().toStdString();
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quil::test
