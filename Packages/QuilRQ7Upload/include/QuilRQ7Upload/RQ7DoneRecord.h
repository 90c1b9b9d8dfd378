#pragma once

#include <QDateTime>
#include <QString>

namespace quil {

// Who uploaded one file of the doneUpload folder, and when. A plain value.
struct RQ7DoneRecord {
    QString setID; // the upload set of the station that sent it
    QString account;
    QString locationID;
    QDateTime uploadedAt;

    // "account / locationID", as the doneUpload list shows it.
    QString accountLabel() const { return account + QStringLiteral(" / ") + locationID; }

    friend bool operator==(const RQ7DoneRecord &, const RQ7DoneRecord &) = default;
};

} // namespace quil
