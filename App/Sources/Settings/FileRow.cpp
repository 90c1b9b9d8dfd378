/*
 * Paints and hit-tests the rows of a file list, taking the data straight from the listing by row
 * number and not from the model's roles. Painting also drives the thumbnails: a row whose picture
 * is not in the store draws a symbol and requests the picture. A mouse release on the share square
 * emits a signal and leaves a mark, which the owner of the view must collect with takeShareClick()
 * when the click signal arrives, to tell it from a click on the row itself.
 */
#include "Settings/FileRow.h"

#include "Common/FolderListing.h"
#include "Common/FolderThumbStore.h"

#include <QuilPlatform/SystemImage.h>

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quil {

namespace {

QString symbolFor(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Movie:
        return QStringLiteral("video");
    case EntryKind::Image:
        return QStringLiteral("photo");
    case EntryKind::Folder:
        return QStringLiteral("folder");
    default:
        return QStringLiteral("doc");
    }
}

QIcon kindIcon(EntryKind kind)
{
    QIcon icon = SystemImage::icon(symbolFor(kind));
    // Falls back to the desktop theme's generic file icon when the platform has no image for the
    // symbol.
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return icon;
}

} // namespace

FileRow::FileRow(const FolderListing &listing, FolderThumbStore &thumbs, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_listing(listing)
    , m_thumbs(thumbs)
{
}

QSize FileRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is fixed at 42 + 12 = 54 pixels whatever the entry, which the list's uniform item
    // sizes rely on.
    return QSize(option.rect.width(), kRowHeight);
}

QRect FileRow::shareRect(const QRect &row)
{
    // Expects the row already inset by 6 pixels at both sides. For a 400 by 54 item at the origin,
    // the inset row ends at x 393, so the square starts at x 365, y 15.
    return QRect(row.right() - 28, row.center().y() - 11, 22, 22);
}

QString FileRow::detailText(qint64 size, const QDateTime &modified)
{
    const QLocale locale;
    return locale.formattedDataSize(size) + QStringLiteral("  \u00B7  ") + locale.toString(modified, QLocale::ShortFormat);
}

void FileRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Entries are looked up by row number, so a row past the end of the listing paints nothing.
    if (index.row() >= m_listing.entries().size())
        return;
    const FolderEntry &entry = m_listing.entries()[index.row()];
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // With text and icon emptied, the style draws just the background, selection and focus; the
    // content is painted by hand below.
    base.text.clear();
    base.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(6, 0, -6, 0);
    const QRectF box(row.left(), row.center().y() - kThumbHeight / 2.0, kThumbWidth, kThumbHeight);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    painter->fillPath(rounded, option.palette.color(QPalette::Mid));
    const QImage thumbnail = entry.isDirectory ? QImage() : m_thumbs.image(entry.path);
    if (!thumbnail.isNull()) {
        painter->setClipPath(rounded);
        // Scales until the box is covered, and the clip cuts the rest. A 100 by 100 thumbnail
        // becomes 74 by 74 in the 74 by 42 box, losing 16 pixels at the top and at the bottom.
        const QSizeF filled = QSizeF(thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawImage(QRectF(box.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), thumbnail);
        painter->setClipping(false);
    } else {
        const QRect symbol(int(box.center().x()) - 9, int(box.center().y()) - 9, 18, 18);
        kindIcon(entry.kind()).paint(painter, symbol, Qt::AlignCenter, QIcon::Disabled);
        // Painted rows are the ones on screen: their pictures are the ones worth making.
        m_thumbs.request(entry);
    }

    const int textLeft = int(box.right()) + kSpacing;
    const QRect share = shareRect(row);
    // What remains between the box and the share square. In a 400 pixel wide item that is 365 - 10
    // - 90 = 265; a very narrow row gives 0 and not a negative width.
    const int textWidth = std::max(0, share.left() - kSpacing - textLeft);
    const QColor text = option.palette.color((option.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                       : QPalette::Text);
    QFont nameFont = option.font;
    const QFontMetrics nameMetrics(nameFont);
    QFont captionFont = option.font;
    // The floor of 7 also covers fonts sized in pixels, for which pointSizeF() returns -1.
    captionFont.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 1.5));
    const QFontMetrics captionMetrics(captionFont);
    // Height of the whole text block, so that a folder's single line is centred by itself. With a
    // 16 pixel name and a 13 pixel caption it is 31.
    const int total = nameMetrics.height() + (entry.isDirectory ? 0 : 2 + captionMetrics.height());
    const int top = row.center().y() - total / 2;
    painter->setPen(text);
    painter->setFont(nameFont);
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(entry.name(), Qt::ElideMiddle, textWidth));
    // Folders have neither a detail line nor a share button, matching editorEvent(), which ignores
    // releases on them. The early return still has to restore the painter.
    if (entry.isDirectory) {
        painter->restore();
        return;
    }
    QColor secondary = text;
    secondary.setAlphaF(0.6f);
    painter->setPen(secondary);
    painter->setFont(captionFont);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + 2, textWidth, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(detailText(entry.size, entry.modified), Qt::ElideRight, textWidth));
    SystemImage::icon(QStringLiteral("square.and.arrow.up")).paint(painter, share);
    painter->restore();
}

bool FileRow::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                          const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.row() < m_listing.entries().size()
        && !m_listing.entries()[index.row()].isDirectory) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Uses the same 6 pixel inset as paint(); if the two differed, the clickable square would
        // no longer lie over the drawn icon.
        if (shareRect(option.rect.adjusted(6, 0, -6, 0)).contains(mouse->position().toPoint())) {
            // The mark is set during the release event, before the view emits clicked(). Being a
            // persistent index, it follows its row when the model moves rows and turns invalid
            // when the row goes.
            m_shareClick = index;
            Q_EMIT shareRequested(m_listing.entries()[index.row()].path);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace quil

namespace quil {

bool FileRow::takeShareClick(const QModelIndex &index)
{
    const bool hit = m_shareClick.isValid() && m_shareClick == index;
    // Cleared whether or not it matched, so an old mark cannot swallow a later click on the same
    // row.
    m_shareClick = QPersistentModelIndex();
    return hit;
}

} // namespace quil
