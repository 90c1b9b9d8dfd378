#pragma once

#include "QuilCore/QuilGraphicLayer.h"
#include "QuilCore/QuilImageLayer.h"
#include "QuilCore/QuilNodeLayer.h"
#include "QuilCore/QuilStampLayer.h"
#include "QuilCore/QuilTextboxLayer.h"

#include <variant>

namespace quil {

// One layer of a template: exactly one of the layer records. A plain value.
struct QuilLayer {
    std::variant<QuilGraphicLayer, QuilImageLayer, QuilTextboxLayer, QuilNodeLayer, QuilStampLayer> value;

    // The stacking number of whichever record the layer holds.
    qint64 zindex() const;

    friend bool operator==(const QuilLayer &, const QuilLayer &) = default;
};

} // namespace quil
