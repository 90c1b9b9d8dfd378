/*
 * Lays out photo cells in a grid, paints them and turns clicks into taps, with the data and
 * actions supplied by hooks. Geometry is not stored: columnLayout is evaluated afresh from the
 * options, viewport width and item count, and painting, hit testing and the scroll range all rest
 * on it. Changes to items, options, size, scroll position or visibility lead to updateVisible,
 * which compares the ids now in view with m_visible and requests or cancels thumbnails. After a
 * change of content or size, the scroll range has to be updated before the visible set, since a
 * shorter range can move the scroll position.
 */
#include "QuilUIKit/PhotoGrid.h"

#include <QuilPlatform/ReduceMotion.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStaticText>
#include <QTextOption>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

QFont captionFont(const QFont &base)
{
    QFont f = base;
    // Two points below the base but never under 7: 12 becomes 10, 8 becomes 7. A font sized in
    // pixels reports -1 and also ends at 7.
    f.setPointSizeF(std::max(7.0, base.pointSizeF() - 2));
    return f;
}

} // namespace

PhotoGrid::Layout PhotoGrid::columnLayout(const Options &options, double availableWidth, int itemCount)
{
    const double spacing = options.cellSpacing;
    const double minimum = options.minimumCellSize;
    const double width = std::isfinite(availableWidth) ? std::max(0.0, availableWidth) : 0.0;
    // An unmeasurable width or a zero step gives one column.
    const auto fitting = [&] {
        if (!std::isfinite(availableWidth) || minimum + spacing <= 0)
            return 1;
        // n cells need n - 1 gaps, so one spacing is added to the width first: width 350, minimum
        // 100 and spacing 10 give 360 / 110, hence 3 columns.
        return std::max(1, int((width + spacing) / (minimum + spacing)));
    };
    Layout layout;
    if (options.maximumCellSize) {
        // With a maximum size, columns never outnumber items, so a few photos grow and sit
        // centred. Two items in width 350 with spacing 10 could be 170 wide; a maximum of 150
        // leaves a 310 grid and left = 20.
        layout.columns = std::min(fitting(), std::max(1, itemCount));
        layout.cellWidth = std::min((width - (layout.columns - 1) * spacing) / layout.columns, *options.maximumCellSize);
    } else {
        layout.columns = fitting();
        // Fixed cells keep the minimum and leave the spare width at the sides; otherwise the cells
        // share it, e.g. (350 - 20) / 3 = 110. In a viewport narrower than the minimum the cell
        // keeps its minimum and runs past the edge.
        layout.cellWidth = options.fixedCellSize
            ? minimum
            : std::max(minimum, (width - (layout.columns - 1) * spacing) / layout.columns);
    }
    layout.cellWidth = std::max(0.0, layout.cellWidth);
    layout.gridWidth = layout.columns * layout.cellWidth + (layout.columns - 1) * spacing;
    layout.left = std::max(0.0, (width - layout.gridWidth) / 2);
    return layout;
}

PhotoGrid::PhotoGrid(const Options &options, Hooks hooks, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_options(options)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("photoGrid"));
    setFrameShape(QFrame::NoFrame);
    // Opaque: the paint fills every pixel, which lets a scroll move the picture instead of redrawing it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(24);
    // Animating the scroll bar's value sends every step through scrollContentsBy, so thumbnails
    // are requested along the way.
    m_scrollToTop.setTargetObject(verticalScrollBar());
    m_scrollToTop.setPropertyName("value");
    m_scrollToTop.setDuration(350);
    m_scrollToTop.setEasingCurve(QEasingCurve::InOutQuad);
    m_singleTap.setSingleShot(true);
    connect(&m_singleTap, &QTimer::timeout, this, [this] {
        // The items may have been replaced during the wait, so an id that has gone is dropped.
        if (m_hooks.onTap && m_indexOf.contains(m_tapped))
            m_hooks.onTap(m_tapped);
    });
    // Applies the policies and size rules. The widget is not visible yet, so no thumbnail hook
    // runs from here.
    setOptions(options);
}

PhotoGrid::~PhotoGrid() = default;

void PhotoGrid::setOptions(const Options &options)
{
    m_options = options;
    const Qt::ScrollBarPolicy policy = options.includesScrollView ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, options.includesScrollView ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    updateGeometry();
    updateScrollRange();
    updateVisible();
    viewport()->update();
}

// Replaces the list and rebuilds the id-to-index map, where the last position wins for a repeated
// id. Ids that drop out of view are cancelled by updateVisible; those still in view are not
// requested again.
void PhotoGrid::setItems(const QStringList &ids)
{
    m_items = ids;
    m_indexOf.clear();
    m_indexOf.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        m_indexOf.insert(ids[i], i);
    updateGeometry();
    updateScrollRange();
    updateVisible();
    viewport()->update();
}

void PhotoGrid::setScrollToTopTrigger(int trigger)
{
    if (m_trigger == trigger)
        return;
    // Stored before the early return, so a trigger that arrives while the grid is empty is not
    // replayed later.
    m_trigger = trigger;
    if (!m_options.includesScrollView || m_items.isEmpty())
        return;
    // A run in progress is stopped so the new one starts from the current position.
    m_scrollToTop.stop();
    if (ReduceMotion::shared().isOn() || verticalScrollBar()->value() == 0) {
        verticalScrollBar()->setValue(0);
        return;
    }
    m_scrollToTop.setStartValue(verticalScrollBar()->value());
    m_scrollToTop.setEndValue(0);
    m_scrollToTop.start();
}

void PhotoGrid::itemsChanged(const QStringList &ids)
{
    for (const QString &id : ids) {
        const int index = m_indexOf.value(id, -1);
        if (index < 0)
            continue;
        // A missing caption gives a null rectangle, which united ignores. The extra pixels, more
        // of them below, take in painting that spills a little past the cell.
        const QRect area = slotRect(index).united(captionRect(index)).toAlignedRect().adjusted(-8, -8, 8, 12);
        if (area.intersects(viewport()->rect()))
            viewport()->update(area);
    }
}

// The outer padding exists only when the grid scrolls itself; embedded in another container, it
// runs to the edges.
double PhotoGrid::inset() const
{
    return m_options.includesScrollView ? kInset : 0;
}

PhotoGrid::Layout PhotoGrid::currentLayout() const
{
    return columnLayout(m_options, viewport()->width() - 2 * inset(), int(m_items.size()));
}

// Height of one row without the gap below it. Room for two caption lines is reserved as soon as
// the hook exists, even for cells that have no caption, so all rows are equally high.
double PhotoGrid::rowHeight() const
{
    const Layout layout = currentLayout();
    // A zero or negative ratio counts as square, which keeps the division below valid.
    const double ratio = m_options.aspectRatio.value_or(1.0) > 0 ? m_options.aspectRatio.value_or(1.0) : 1.0;
    double height = layout.cellWidth / ratio;
    if (m_hooks.caption)
        height += kCaptionSpacing + 2 * QFontMetricsF(captionFont(font())).lineSpacing();
    return height;
}

// Repeats the row arithmetic of rowHeight because the width is a parameter here, not the
// viewport's. The two must stay in step, or the scroll range no longer matches where slotRect puts
// the cells.
double PhotoGrid::contentHeight(double width) const
{
    const Layout layout = columnLayout(m_options, width - 2 * inset(), int(m_items.size()));
    const double ratio = m_options.aspectRatio.value_or(1.0) > 0 ? m_options.aspectRatio.value_or(1.0) : 1.0;
    double row = layout.cellWidth / ratio;
    if (m_hooks.caption)
        row += kCaptionSpacing + 2 * QFontMetricsF(captionFont(font())).lineSpacing();
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows. An empty list gives 0 rows,
    // leaving just the insets.
    const qsizetype rows = (m_items.size() + layout.columns - 1) / layout.columns;
    return 2 * inset() + double(rows) * row + double(std::max<qsizetype>(0, rows - 1)) * m_options.cellSpacing;
}

int PhotoGrid::heightForWidth(int width) const
{
    return int(std::ceil(contentHeight(width)));
}

QSize PhotoGrid::sizeHint() const
{
    // A scrolling grid has a fixed hint, while an embedded one asks for the height of all its
    // rows.
    if (m_options.includesScrollView)
        return {480, 360};
    const int width = std::max(viewport()->width(), 320);
    return {width, heightForWidth(width)};
}

int PhotoGrid::scrollY() const
{
    return m_options.includesScrollView ? verticalScrollBar()->value() : 0;
}

void PhotoGrid::updateScrollRange()
{
    const int total = int(std::ceil(contentHeight(viewport()->width())));
    verticalScrollBar()->setPageStep(viewport()->height());
    // The value is clamped to the new range, which may itself scroll the grid: 1000 of content in
    // a 400 viewport allows 0 to 600.
    verticalScrollBar()->setRange(0, m_options.includesScrollView ? std::max(0, total - viewport()->height()) : 0);
}

QRectF PhotoGrid::slotRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    // Asks the caption hook whether the cell has text. Callers that already know use the overload
    // below and save that call.
    return slotRect(index, !m_hooks.caption || m_hooks.caption(m_items[index]).has_value());
}

// Returns the photo's rectangle in viewport coordinates, with scrolling already subtracted. The
// index must be valid, as it is not checked here.
QRectF PhotoGrid::slotRect(int index, bool captioned) const
{
    const Layout layout = currentLayout();
    const double ratio = m_options.aspectRatio.value_or(1.0) > 0 ? m_options.aspectRatio.value_or(1.0) : 1.0;
    const double cellHeight = layout.cellWidth / ratio;
    const double row = rowHeight();
    const int r = index / layout.columns;
    const int c = index % layout.columns;
    const double x = inset() + layout.left + c * (layout.cellWidth + m_options.cellSpacing);
    double y = inset() + r * (row + m_options.cellSpacing) - scrollY();
    // A cell without a caption stands alone, centred in its row.
    if (m_hooks.caption && !captioned)
        y += (row - cellHeight) / 2;
    return {x, y, layout.cellWidth, cellHeight};
}

QRectF PhotoGrid::captionRect(int index) const
{
    if (!m_hooks.caption || index < 0 || index >= m_items.size() || !m_hooks.caption(m_items[index]))
        return {};
    return captionRect(slotRect(index, true));
}

QRectF PhotoGrid::captionRect(const QRectF &slot) const
{
    const double lines = 2 * QFontMetricsF(captionFont(font())).lineSpacing();
    return {slot.left(), slot.bottom() + kCaptionSpacing, slot.width(), lines};
}

// Finds the item under a viewport point, or -1. Division gives a candidate cell, then the real
// rectangles decide.
int PhotoGrid::indexAt(const QPoint &point) const
{
    if (m_items.isEmpty())
        return -1;
    const Layout layout = currentLayout();
    const double row = rowHeight();
    const double x = point.x() - inset() - layout.left;
    const double y = point.y() + scrollY() - inset();
    // Checked before the casts, which truncate towards zero and would turn a point just left of
    // the grid into column 0.
    if (x < 0 || y < 0 || layout.cellWidth <= 0)
        return -1;
    const int c = int(x / (layout.cellWidth + m_options.cellSpacing));
    const int r = int(y / (row + m_options.cellSpacing));
    if (c >= layout.columns)
        return -1;
    const qsizetype index = qsizetype(r) * layout.columns + c;
    if (index >= m_items.size())
        return -1;
    // Rejects the gaps: with cells of 100 and spacing 10, x = 105 divides to column 0 but lies
    // outside its rectangle. The strip between photo and caption counts as a hit.
    const QRectF hit = slotRect(int(index)).united(captionRect(int(index)));
    return hit.contains(point) ? int(index) : -1;
}

// Hidden or empty grids yield an empty set, so every outstanding id is cancelled. Visibility is
// judged by the viewport alone: without own scrolling, rows clipped by an outer container still
// count.
void PhotoGrid::updateVisible()
{
    QSet<QString> now;
    if (isVisible() && !m_items.isEmpty()) {
        const Layout layout = currentLayout();
        const double row = rowHeight() + m_options.cellSpacing;
        const double top = scrollY() - inset();
        // At the top of the list the inset makes top negative, hence the clamp. With row 110,
        // scroll 250, inset 0 and height 400, rows 2 to 5 are taken.
        const int first = std::max(0, int(std::floor(top / row)));
        const int last = int(std::floor((top + viewport()->height()) / row));
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < layout.columns; ++c) {
                const qsizetype index = qsizetype(r) * layout.columns + c;
                if (index >= m_items.size())
                    break;
                now.insert(m_items[index]);
            }
        }
    }
    for (const QString &id : std::as_const(m_visible)) {
        if (!now.contains(id) && m_hooks.cancelThumbnail)
            m_hooks.cancelThumbnail(id);
    }
    const QSet<QString> before = std::exchange(m_visible, now);
    // Asked again each time a cell comes back into view, even with a thumbnail at hand.
    for (const QString &id : std::as_const(m_visible)) {
        if (!before.contains(id) && m_hooks.requestThumbnail)
            m_hooks.requestThumbnail(id);
    }
}

void PhotoGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Needed because the viewport is marked opaque: Qt does not clear it beforehand.
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    if (m_items.isEmpty())
        return;
    const Layout layout = currentLayout();
    const double row = rowHeight() + m_options.cellSpacing;
    // Limits the work to rows touching the exposed rectangle, so a short scroll repaints few
    // cells.
    const double top = scrollY() - inset() + event->rect().top();
    const int first = std::max(0, int(std::floor(top / row)));
    const int last = int(std::floor((top + event->rect().height()) / row));
    const QFont caption = captionFont(font());
    const QColor captionColor = palette().color(QPalette::Text);

    // One cell object serves the whole loop; whatever differs per item has to be set again in each
    // round, including the overlay.
    PhotoGridCell cell;
    cell.cornerRadius = m_options.cornerRadius;
    cell.aspectRatio = m_options.aspectRatio;
    cell.contentMode = m_options.cellContentMode;
    cell.imagePadding = m_options.imagePadding;
    cell.style = m_options.cellStyle;
    for (int r = first; r <= last; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            const qsizetype index = qsizetype(r) * layout.columns + c;
            if (index >= m_items.size())
                break;
            const QString &id = m_items[index];
            const std::optional<QString> text = m_hooks.caption ? m_hooks.caption(id) : std::nullopt;
            const QRectF slot = slotRect(int(index), !m_hooks.caption || text.has_value());
            cell.thumbnail = m_hooks.thumbnailFor ? m_hooks.thumbnailFor(id) : QImage();
            cell.selected = m_hooks.isSelected && m_hooks.isSelected(id);
            cell.overlay = nullptr;
            // Holds id by reference, so the overlay is valid only during this round of the loop.
            if (m_hooks.cellOverlay)
                cell.overlay = [&](QPainter &p, const QRectF &rect) { m_hooks.cellOverlay(p, rect, id); };
            // Refers to locals of this round, so decorateCell has to call it before returning. If
            // the hook never calls it, neither photo nor caption appears.
            const auto paintCell = [&] {
                cell.paint(painter, slot);
                if (text) {
                    const QRectF box = captionRect(slot);
                    painter.save();
                    painter.setClipRect(box, Qt::IntersectClip); // two lines at most
                    painter.setFont(caption);
                    painter.setPen(captionColor);
                    painter.drawStaticText(box.topLeft(), captionText(*text, box.width(), caption));
                    painter.restore();
                }
            };
            if (m_hooks.decorateCell)
                m_hooks.decorateCell(painter, slot, id, paintCell);
            else
                paintCell();
        }
    }
}

// The returned reference points into the cache and holds only until the next call, which may
// insert or clear; paintEvent draws from it at once.
const QStaticText &PhotoGrid::captionText(const QString &text, double width, const QFont &font) const
{
    // Laid out once per text and width; the cache is dropped as a whole when it grows large.
    if (width != m_captionWidth || m_captions.size() > 4096) {
        m_captions.clear();
        m_captionWidth = width;
    }
    auto found = m_captions.find(text);
    if (found == m_captions.end()) {
        QStaticText laidOut(text);
        laidOut.setTextWidth(width);
        laidOut.setTextOption(QTextOption(Qt::AlignHCenter));
        laidOut.prepare(QTransform(), font);
        found = m_captions.insert(text, laidOut);
    }
    return *found;
}

void PhotoGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    updateVisible();
}

void PhotoGrid::scrollContentsBy(int dx, int dy)
{
    // Runs before the move so that thumbnails are requested ahead of painting the new strip.
    updateVisible();
    // Moves what is drawn already; only the strip that comes into view is painted.
    viewport()->scroll(dx, dy);
}

void PhotoGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    // Items set while hidden requested nothing, so their first requests go out here.
    updateVisible();
}

void PhotoGrid::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // After a hide the widget no longer reports itself visible, so this cancels all that was in
    // view.
    updateVisible();
}

void PhotoGrid::mousePressEvent(QMouseEvent *event)
{
    // Remembers the pressed item; a release counts as a tap only over the same one.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
    event->accept();
}

void PhotoGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    const bool tap = event->button() == Qt::LeftButton && index >= 0 && index == m_pressed;
    m_pressed = -1;
    if (!tap)
        return;
    // Copied, since a hook may replace m_items while it runs.
    const QString id = m_items[index];
    if (m_hooks.onDoubleTap) {
        // A second click may follow: the single tap waits until it cannot.
        m_tapped = id;
        m_singleTap.start(QApplication::styleHints()->mouseDoubleClickInterval());
    } else if (m_hooks.onTap) {
        m_hooks.onTap(id);
    }
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (!m_hooks.onDoubleTap) {
        // Without a double-click meaning, the second click is one more tap.
        mousePressEvent(event);
        return;
    }
    m_singleTap.stop();
    // The second click's release is still to come; with nothing pressed it cannot start another
    // single tap.
    m_pressed = -1;
    if (event->button() == Qt::LeftButton && index >= 0)
        m_hooks.onDoubleTap(m_items[index]);
}

} // namespace quil
