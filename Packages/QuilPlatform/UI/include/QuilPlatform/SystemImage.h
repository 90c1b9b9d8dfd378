// Here: named icons from the freedesktop icon theme.
#pragma once

#include <QIcon>
#include <QString>

namespace quil {

// Icons by the symbol names the screens are described with ("trash",
// "doc.on.doc"), mapped once onto the freedesktop icon theme.
class SystemImage {
public:
    static QIcon icon(const QString &symbolName);
    // The theme name a symbol maps to, or an empty text for an unknown symbol.
    static QString themeName(const QString &symbolName);
};

} // namespace quil
