#pragma once

#include <QuilRQ7Upload/RQ7HalfPairFlag.h>
#include <QuilRQ7Upload/RQ7Progress.h>
#include <QuilRQ7Upload/RQ7UploadItem.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quil {

// What one row of the forUpload list says about its queue item: the picture
// it shows, its name, code and size, and one status text with its colour.
// The list's delegate paints rows from these rules, so thousands of rows cost
// no widgets. Pure functions.
class RQ7UploadItemRow {
    Q_DECLARE_TR_FUNCTIONS(RQ7UploadItemRow)

public:
    enum class Colour { Secondary, Orange, Accent, Green };

    struct Status {
        QString text;
        Colour colour = Colour::Secondary;
        // A thin bar under the text, filled to `fraction`: only while sending with progress.
        bool hasBar = false;
        double fraction = 0;
        friend bool operator==(const Status &, const Status &) = default;
    };

    static constexpr int kThumbnailSide = 32;
    static constexpr int kRingSide = 13;
    static constexpr int kSymbolSlot = 18;

    // `now` counts down a failed item's next try.
    static Status status(const RQ7UploadItem &item, std::optional<RQ7HalfPairFlag> flag,
                         const std::optional<RQ7Progress> &progress, const QDateTime &now);
    // A failed item with a next try: its text changes every second.
    static bool needsCountdown(const RQ7UploadItem &item);
    // The fraction times 100, halves away from zero.
    static int percent(double fraction);
    // "clip.mp4 + .jpg" for a movie shown with its thumbnail.
    static QString name(const RQ7UploadItem &item, const std::optional<QString> &pairedThumbnail);
    // "code ABC", then " · " and the size once measured.
    static QString codeLine(const QString &code, std::optional<qint64> size);
    // The file whose picture stands for the row: the paired thumbnail, a
    // movie's "<movie>.jpg", else the item's own file.
    static QString picturePath(const RQ7UploadItem &item, const std::optional<QString> &pairedThumbnail);
    static bool showsRing(const RQ7UploadItem &item, const std::optional<RQ7Progress> &progress);
};

} // namespace quil
