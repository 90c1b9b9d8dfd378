#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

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

    // The three row lists of a photo's sidecar property list.
    struct SidecarRows {
        QList<Row> extraRows;
        QList<Row> compositeRows;
        QList<Row> colorRows;
        friend bool operator==(const SidecarRows &, const SidecarRows &) = default;
    };

    // Customer rows ("Email(s)", "Code(s)", "Account", "Location"), the composite
    // template and its adjustments, and the colour settings; all empty for a
    // file that cannot be read or whose root is not a dictionary. Blocks on the
    // file: any thread.
    static SidecarRows readSidecar(const QString &path);
    // "Template" (the title, else the subfolder), "Scale", "Offset X", "Offset Y";
    // none without a non-empty "template_subfolder".
    static QList<Row> compositeRowsFrom(const QMap<QString, QString> &source);
    // The colour settings present, in a fixed order, under their labels.
    static QList<Row> colorRowsFrom(const QMap<QString, QString> &settings);
    // The entries whose value is text.
    static QMap<QString, QString> stringValues(const QVariantMap &dictionary);

    friend bool operator==(const UnifiedPhotoInfo &, const UnifiedPhotoInfo &);
};

} // namespace quil
