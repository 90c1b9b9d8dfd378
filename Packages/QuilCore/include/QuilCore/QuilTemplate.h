#pragma once

#include "QuilCore/QuilLayer.h"

#include <QList>
#include <QSizeF>

#include <optional>

namespace quil {

// One print template of the photo system: a page size and its layers in file
// order. A plain value; any thread.
struct QuilTemplate {
    QSizeF size{0, 0}; // zero when the file gives none (a default QSizeF is -1 × -1)
    QList<QuilLayer> layers;

    // The sample template the package offers, searched once per process (on
    // first use, safely under concurrent first use); none when not found.
    static const std::optional<QuilTemplate> &sample();
    // The search itself: the shared folder, then the install's resources, with
    // a debug line (category "quil") per place looked at.
    static std::optional<QuilTemplate> loadSample();
    // The sample's path below the shared-data root and the resources folder.
    static QString sampleRelativePath();

    friend bool operator==(const QuilTemplate &, const QuilTemplate &) = default;
};

} // namespace quil
