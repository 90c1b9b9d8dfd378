#pragma once

#include <QuilCore/UnifiedPhotoInfo.h>

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace quil {

// The full-size viewer of one item of a paged collection: a header with
// previous/next, a position counter and Done; a black picture area where the
// caller's picture widget zooms (pinch, double-click), pans and swipes to page;
// and an information drawer listing the item's facts. Paging is the caller's:
// the view calls onPrevious/onNext and the caller answers with setItem() for
// the new item; zoom, drawer and direction carry over, and a new index starts
// unzoomed. Done and Escape emit dismissRequested (and close a dialog holding
// the view). Main thread; owned by its parent widget.
class PhotoDetailView : public QWidget {
    Q_OBJECT

public:
    struct Item {
        UnifiedPhotoInfo info;
        int currentIndex = 0;
        int totalCount = 0;            // 0 hides the counter and the page buttons
        std::optional<int> displayNumber; // absent: currentIndex + 1
        bool canGoPrevious = false;
        bool canGoNext = false;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
    };
    // One row of the drawer; a section title has an empty value and the rows
    // under it are indented.
    struct InfoRow {
        QString label;
        QString value;
        bool sectionTitle = false;
        bool indented = false;
        friend bool operator==(const InfoRow &, const InfoRow &) = default;
    };

    static constexpr double kDrawerExpandedHeight = 150;
    static constexpr double kDrawerCollapsedHeight = 28;
    static constexpr double kPictureMargin = 16;

    // `preview` becomes the view's child: the picture shown for this item.
    PhotoDetailView(Item item, bool drawerExpanded, QWidget *preview, QWidget *parent = nullptr);
    ~PhotoDetailView() override;

    // The caller's answer to a page request (or new facts for the same item).
    void setItem(Item item, QWidget *preview);
    const Item &item() const { return m_item; }

    double scale() const { return m_scale; }
    double lastScale() const { return m_lastScale; }
    QPointF offset() const { return m_offset; }
    QPointF lastOffset() const { return m_lastOffset; }
    bool goingForward() const { return m_goingForward; }
    bool drawerExpanded() const { return m_drawerExpanded; }
    double drawerHeight() const;
    QString counterText() const;
    QWidget *preview() const { return m_preview; }

    void showPrevious();
    void showNext();
    void resetZoom();
    void toggleZoom();
    void setDrawerExpanded(bool expanded);
    // The gestures, as the picture area and drawer feed them.
    void pinchChanged(double magnification);
    void pinchEnded();
    void panChanged(QPointF translation);
    void panEnded();
    void swipeEnded(QPointF translation);
    void drawerDragEnded(double dy);

    static QList<InfoRow> infoRows(const UnifiedPhotoInfo &info);
    // "m:ss" of whole seconds (halves away from zero); absent for a duration
    // that is not a finite number of seconds.
    static std::optional<QString> durationText(double seconds);
    // The picture's size at zoom 1 inside `available`, from the item's pixels.
    static QSizeF fittedImageSize(const UnifiedPhotoInfo &info, QSizeF available);
    // Top-left corner of the fitted picture in an area of `areaSize`.
    static QPointF fittedImageOrigin(const UnifiedPhotoInfo &info, QSizeF areaSize);

    QSize sizeHint() const override { return {720, 640}; }

Q_SIGNALS:
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class PictureArea;
    class Drawer;
    friend class PictureArea;
    friend class Drawer;

    void dismiss();
    void adoptPreview(QWidget *preview);
    void updateHeader();
    void rebuildRows();
    void animateZoomTo(double scale, QPointF offset);
    void layoutPicture();

    Item m_item;
    bool m_drawerExpanded = true;
    double m_scale = 1;
    double m_lastScale = 1;
    QPointF m_offset;
    QPointF m_lastOffset;
    bool m_goingForward = true;
    bool m_windowPrepared = false;

    // What is drawn, which eases towards the state above.
    double m_shownScale = 1;
    QPointF m_shownOffset;
    double m_fromScale = 1;
    QPointF m_fromOffset;
    QVariantAnimation m_zoomAnimation;
    QVariantAnimation m_pageAnimation;
    QVariantAnimation m_drawerAnimation;

    QToolButton *m_previous = nullptr;
    QLabel *m_counter = nullptr;
    QToolButton *m_next = nullptr;
    QPushButton *m_done = nullptr;
    PictureArea *m_picture = nullptr;
    QToolButton *m_resetZoom = nullptr;
    QLabel *m_rawBadge = nullptr;
    Drawer *m_drawer = nullptr;
    QWidget *m_rows = nullptr;
    QPointer<QWidget> m_preview;
    QPointer<QWidget> m_outgoing;
};

} // namespace quil
