#pragma once

#include "QuilRQ7Upload/RQ7ItemKind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// What a file in the upload folders is, from its name alone. Pure functions;
// any thread. A name's extension is the text after the last "." of its last
// path component (a trailing "/" ignored; a name that is only ".jpg" has none).
class RQ7Naming {
public:
    RQ7Naming() = delete;

    // Photo (jpg, jpeg, png), movie (one of movieExtensions, any case; wins
    // over photo), movie thumbnail (jpg/jpeg after a movie extension), or none.
    static std::optional<RQ7ItemKind> kind(const QString &name, const QStringList &movieExtensions);
    // The customer code: the stem before its first "_" (the whole stem when
    // there is none or it begins with "_").
    static QString code(const QString &name);
    // A thumbnail's name without its last extension: its movie's name.
    static QString movieNameForThumbnail(const QString &name);

    struct Split {
        QString base;
        QString extension; // empty, or beginning with "."; a thumbnail's holds both extensions
    };
    static Split splitExtension(const QString &name, RQ7ItemKind kind);
    // The "-N" variant: trailing "-digits" groups dropped from the base (unless
    // nothing would remain), then "-" + max(n, 1) before the extension.
    static QString numbered(const QString &name, RQ7ItemKind kind, qint64 n);
    static QString mimeType(const QString &name);

    // The path extension and the name without it, by the rules above.
    static QString pathExtension(const QString &name);
    static QString deletingPathExtension(const QString &name);
    static QString lastPathComponent(const QString &path);
};

} // namespace quil
