#pragma once

#include "QuilRQ7UploadUIKit/RQ7UploadItemRow.h"

#include <QuilRQ7Upload/RQ7ProgressStyle.h>

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace quil {

// Paints one line of the upload lists, so that a list of thousands needs one
// delegate and no widget per row: a picture (thumbnail with its progress
// layer, kind symbol, or ring), a title over a caption, and on the trailing
// side a status text with its bar or two right-aligned captions; in select
// mode a mark first. Also the group headers. Main thread.
class RQ7RowPainter {
public:
    enum class Picture { Symbol, Thumbnail, Ring };

    struct Row {
        Picture picture = Picture::Symbol;
        QString symbol;
        QImage image; // null: the placeholder with the symbol
        RQ7ProgressStyle progressStyle = RQ7ProgressStyle::Ring;
        bool uploading = false;
        double fraction = 0;
        QString title;
        QString subtitle;
        std::optional<RQ7UploadItemRow::Status> status;
        QString trailingTop;
        QString trailingBottom;
        std::optional<bool> mark; // select mode: chosen or not
    };

    static int rowHeight(const QFont &font, bool thumbnails);
    static int headerHeight(const QFont &font);
    static QFont captionFont(const QFont &font);
    static QColor colour(RQ7UploadItemRow::Colour colour, const QPalette &palette);

    static void paintRow(QPainter &painter, const QRect &bounds, const QFont &font, const QPalette &palette,
                         const Row &row);
    static void paintHeader(QPainter &painter, const QRect &bounds, const QFont &font, const QPalette &palette,
                            const QString &text, const std::optional<QString> &warning);
};

} // namespace quil
