#pragma once

#include <QStyledItemDelegate>

namespace quil {

class FolderListing;
class FolderThumbStore;

// One row of a listing's list mode, painted from the listing's model: a
// 74 by 42 thumbnail box (the picture filling it, else a symbol for the kind),
// the name truncated in the middle over "size  ·  date", and a "Show in Files"
// button at the end. Rows ask `thumbs` for their pictures as they are painted,
// so only rows on screen cost anything. Main thread; the listing and the store
// outlive the delegate.
class FileRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kThumbWidth = 74;
    static constexpr int kThumbHeight = 42;
    static constexpr int kSpacing = 10;
    static constexpr int kRowHeight = kThumbHeight + 12;

    FileRow(const FolderListing &listing, FolderThumbStore &thumbs, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The share button's square inside a row.
    static QRect shareRect(const QRect &row);
    // "12 KB  ·  17/12/2026 18:00" in the user's locale.
    static QString detailText(qint64 size, const QDateTime &modified);

    // Whether the click just ended on `index` was on its share button (the
    // view reports it as a click on the row all the same); forgets it.
    bool takeShareClick(const QModelIndex &index);

Q_SIGNALS:
    void shareRequested(const QString &path);

private:
    const FolderListing &m_listing;
    FolderThumbStore &m_thumbs;
    QPersistentModelIndex m_shareClick;
};

} // namespace quil
