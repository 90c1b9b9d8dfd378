#pragma once

#include "QuilCore/QuilTemplateOrientation.h"

#include <QSet>
#include <QString>

#include <optional>

namespace quil {

// Templates come in pairs of one design, told apart by a suffix of the file
// name ("Wedding_L.xml", "Wedding_P.xml"). Stateless; any thread.
class QuilTemplatePair {
public:
    struct Orientation {
        QString baseName;
        QuilTemplateOrientation orientation = QuilTemplateOrientation::Neutral;
        friend bool operator==(const Orientation &, const Orientation &) = default;
    };

    static const QSet<QString> &landscapeSuffixes(); // "ls", "l", "landscape", "lns"
    static const QSet<QString> &portraitSuffixes();  // "prt", "p", "portrait"

    // The design's name and orientation from a template file's path.
    static Orientation orientation(const QString &path);
    // The same design in `wanted` from the file's folder (names compared
    // ignoring case), falling back to its neutral file; none when the file
    // already has that orientation or nothing fits.
    static std::optional<QString> counterpart(const QString &path, QuilTemplateOrientation wanted);
};

} // namespace quil
