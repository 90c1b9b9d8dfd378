#pragma once

#include <QByteArray>
#include <QString>

namespace quil::storefiles {

// Stand-ins until the platform's file operations arrive; each throws PlatformError.

// `folder`/`name`, refusing a name that is empty, "." or "..", holds a
// separator or a control character, so the result never leaves `folder`.
QString childPath(const QString &folder, const QString &name);
bool isSafeChildName(const QString &name);

// Replaces `path` in one step with `data`, flushed to disk first.
void writeAtomically(const QString &path, const QByteArray &data);

// True when anything (a dangling link included) is at `path`.
bool exists(const QString &path);

} // namespace quil::storefiles
