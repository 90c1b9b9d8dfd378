#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "QuilVideoCore/BrowseClip.h"

namespace quil {

// Where the Sales Station browses a customer's movies from.
class VideoLibrarySource {
public:
    virtual ~VideoLibrarySource() = default;

    // The customer's clips of the day `date` falls on, in file-name order.
    virtual QCoro::Task<QList<BrowseClip>> clips(QString customerID, QDateTime date) = 0;
    // The path to play for `clip`.
    virtual QCoro::Task<QString> playbackURL(BrowseClip clip) = 0;
};

} // namespace quil
