#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quil {

// The facts of one photograph or clip, built by whoever shows it in the photo
// detail view. A plain value: copied into the views that read it.
struct UnifiedPhotoInfo {
    struct Dimensions {
        int width = 0;
        int height = 0;
        friend bool operator==(const Dimensions &, const Dimensions &) = default;
    };
    struct Row {
        QString label;
        QString value;
        friend bool operator==(const Row &, const Row &) = default;
    };

    QString title;                      // the item's name
    std::optional<QString> subtitle;    // a second name, shown as "Original"
    std::optional<Dimensions> dimensions; // pixels
    std::optional<qint64> fileSize;     // bytes
    std::optional<QString> fileType;
    std::optional<QDateTime> capturedDate;
    std::optional<QDateTime> modifiedDate;
    std::optional<double> duration;     // seconds
    bool isRaw = false;                 // a camera raw image
    QList<Row> extraRows;
    QList<Row> compositeRows;
    QList<Row> colorRows;

    friend bool operator==(const UnifiedPhotoInfo &, const UnifiedPhotoInfo &);
};

} // namespace quil
