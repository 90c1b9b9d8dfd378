#pragma once

#include "QuilNetKit/NetworkEvent.h"

#include <QDateTime>
#include <QMetaType>
#include <QUuid>

namespace quil {

// One recorded network event: a fresh identifier, when it was recorded (wall
// clock) and what happened. A value.
struct NetworkEventRecord {
    QUuid id;
    QDateTime date;
    NetworkEvent event;

    bool operator==(const NetworkEventRecord &) const = default;
};

} // namespace quil

Q_DECLARE_METATYPE(quil::NetworkEventRecord)
