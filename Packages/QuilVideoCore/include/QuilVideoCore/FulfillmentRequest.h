#pragma once

#include <QString>
#include <QStringList>

namespace quil {

// A purchase to deliver: the movie, its customer and the addresses given.
struct FulfillmentRequest {
    QString movieURL; // the movie's path
    QString customerID;
    QStringList emails;

    friend bool operator==(const FulfillmentRequest &, const FulfillmentRequest &) = default;
};

} // namespace quil
