#pragma once

#include "QuilRQ7Upload/RQ7ItemKind.h"

#include <QDateTime>
#include <QString>

namespace quil {

// One line of the doneUpload list: a file, or a movie with its thumbnail
// folded in. A plain value.
struct DoneUploadEntry {
    QString id; // always the file name
    QString fileName; // as the folder stores it
    RQ7ItemKind kind = RQ7ItemKind::Photo;
    QString code;
    QDateTime date; // a movie with its thumbnail: the later of the two; invalid: the distant past
    qint64 size = 0; // a movie with its thumbnail: both together
    bool hasPartner = false; // a movie whose thumbnail lay beside it

    friend bool operator==(const DoneUploadEntry &, const DoneUploadEntry &) = default;
};

} // namespace quil
