#pragma once

#include <QuilUIKit/PhotoGridCell.h>
#include <QuilUIKit/PhotoGridCellStyle.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QPropertyAnimation>
#include <QSet>
#include <QStaticText>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace quil {

// A grid of thumbnails over the owner's items, named by their identifiers.
// The owner supplies the thumbnails: thumbnailFor() is asked on every paint
// (a cache lookup), and requestThumbnail() once for every cell that comes into
// view (again when it comes back), cancelThumbnail() when it leaves. Only the
// visible cells are ever painted, so thousands of items cost no more than a
// screenful. Columns are adaptive (as many of at least minimumCellSize as fit)
// or, with maximumCellSize, a fixed count of equal columns centred in the width.
//
// Main thread; owned by its parent widget. The owner's functions are called on
// the main thread and must be quick.
class PhotoGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Options {
        double minimumCellSize = 120;
        std::optional<double> maximumCellSize; // present: fixed columns
        bool fixedCellSize = false;            // adaptive only: columns exactly minimumCellSize wide
        double cellSpacing = 8;
        double cornerRadius = 8;
        std::optional<double> aspectRatio;     // width / height; absent: square
        PhotoGridCell::ContentMode cellContentMode = PhotoGridCell::ContentMode::Fit;
        double imagePadding = 0;
        PhotoGridCellStyle cellStyle = PhotoGridCellStyle::Plain;
        bool includesScrollView = true;        // scrolls itself, inside a standard inset
    };

    struct Hooks {
        std::function<QImage(const QString &id)> thumbnailFor;
        std::function<void(const QString &id)> requestThumbnail;
        std::function<void(const QString &id)> cancelThumbnail;    // optional
        std::function<bool(const QString &id)> isSelected;         // optional
        std::function<void(const QString &id)> onTap;              // optional
        std::function<void(const QString &id)> onDoubleTap;        // optional
        std::function<std::optional<QString>(const QString &id)> caption; // optional
        std::function<void(QPainter &, const QRectF &cell, const QString &id)> cellOverlay; // optional
        // Optional: wraps or replaces a finished cell; paintCell draws it as it would be.
        std::function<void(QPainter &, const QRectF &slot, const QString &id, const std::function<void()> &paintCell)>
            decorateCell;
    };

    // Column layout for a width: the number of columns, their width, and the
    // grid's own width and left edge (centred) inside the available width.
    struct Layout {
        int columns = 1;
        double cellWidth = 0;
        double gridWidth = 0;
        double left = 0;
        friend bool operator==(const Layout &, const Layout &) = default;
    };
    static Layout columnLayout(const Options &options, double availableWidth, int itemCount);

    static constexpr double kInset = 16;        // around the grid when it scrolls itself
    static constexpr double kCaptionSpacing = 6;

    PhotoGrid(const Options &options, Hooks hooks, QWidget *parent = nullptr);
    ~PhotoGrid() override;

    void setItems(const QStringList &ids);
    QStringList items() const { return m_items; }
    const Options &options() const { return m_options; }
    void setOptions(const Options &options);
    // Every change of the value scrolls back to the first item.
    void setScrollToTopTrigger(int trigger);
    // The owner's data for these items changed: repaint them where visible.
    void itemsChanged(const QStringList &ids);

    Layout currentLayout() const;
    double rowHeight() const;
    // A cell's slot (the picture's square or aspect box) and its caption box,
    // in the viewport's coordinates.
    QRectF slotRect(int index) const;
    // A single click waits out the double-click interval before it counts as a tap.
    bool isTapPending() const { return m_singleTap.isActive(); }
    QRectF captionRect(int index) const;
    int indexAt(const QPoint &viewportPoint) const;
    // The items whose cells are in view now (each asked for its thumbnail).
    QSet<QString> visibleItems() const { return m_visible; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return !m_options.includesScrollView; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double inset() const;
    QRectF slotRect(int index, bool captioned) const;
    QRectF captionRect(const QRectF &slot) const;
    const QStaticText &captionText(const QString &text, double width, const QFont &font) const;
    double contentHeight(double width) const;
    void updateScrollRange();
    void updateVisible();
    int scrollY() const;

    Options m_options;
    Hooks m_hooks;
    QStringList m_items;
    QHash<QString, int> m_indexOf;
    QSet<QString> m_visible;
    int m_trigger = 0;
    QPropertyAnimation m_scrollToTop;
    QTimer m_singleTap;   // waits out the double-click interval when both clicks mean something
    QString m_tapped;
    int m_pressed = -1;
    mutable QHash<QString, QStaticText> m_captions;
    mutable double m_captionWidth = 0;
};

} // namespace quil
