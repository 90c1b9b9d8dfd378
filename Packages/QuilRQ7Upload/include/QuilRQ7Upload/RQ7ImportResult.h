#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quil {

// What one import of dropped files did; every list keeps the order of events.
struct RQ7ImportResult {
    struct Rename {
        QString from; // source name
        QString to; // placed name
        friend bool operator==(const Rename &, const Rename &) = default;
    };
    struct Failure {
        QString name; // source name
        QString reason;
        friend bool operator==(const Failure &, const Failure &) = default;
    };

    QStringList imported; // final paths in forUpload
    QStringList skipped;
    QStringList notMedia;
    QList<Rename> renamed;
    QStringList replaced;
    QStringList busyFellBackToDuplicate;
    QStringList skippedLoneHalf;
    QList<Failure> failed;
    bool cancelled = false;

    friend bool operator==(const RQ7ImportResult &, const RQ7ImportResult &) = default;
};

} // namespace quil
