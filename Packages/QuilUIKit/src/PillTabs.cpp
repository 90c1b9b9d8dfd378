/*
 * Shows a row of capsule tabs with a highlight that slides to the chosen one. Three values drive
 * it: m_selection is the committed choice, m_shown is where the highlight is or is heading, and
 * m_sliding is a click waiting for its slide to end. A click goes through choose() and setShown(),
 * and commit() stores and announces it once the slide finishes, or at once if nothing slides. The
 * owner's setSelection() moves the highlight without a signal. The buttons draw only their labels;
 * the highlight is painted by the parent behind them.
 */
#include "QuilUIKit/PillTabs.h"

#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/SystemImage.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

// Replaces the alpha rather than multiplying it.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// One tab: draws its label (and busy indicator) over the highlight its
// PillTabs paints behind it. Checked mirrors the owner's selection, never the click.
class PillTabButton : public QAbstractButton {
public:
    PillTabButton(const PillTab &tab, PillTabs::Size size, QWidget *parent)
        : QAbstractButton(parent)
        , m_tab(tab)
        , m_metrics(PillTabs::metrics(size))
    {
        setCheckable(true);
        setText(tab.title);
        setObjectName(QStringLiteral("pillTab:") + tab.title);
        setAccessibleName(tab.title);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPointSizeF(QApplication::font().pointSizeF() + m_metrics.fontDelta);
        setFont(f);
        if (!tab.systemImage.isEmpty())
            m_icon = SystemImage::icon(tab.systemImage);
        // The timer only asks for repaints, 20 a second while busy; the spinner's angle comes from
        // the clock in paintEvent.
        connect(&m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        if (m_tab.busy.value_or(false))
            m_spin.start(50);
    }

    void setLook(bool highlighted, QColor color, bool semibold)
    {
        m_highlighted = highlighted;
        m_color = color;
        QFont f = font();
        f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
        setFont(f);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // Measured semibold, so the highlight's weight never changes a tab's width.
        QFont measure = font();
        measure.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(measure);
        double width = metrics.horizontalAdvance(m_tab.title);
        if (!m_icon.isNull())
            width += metrics.height() + 4;
        // A tab with a busy flag keeps the indicator's room whether it spins or not.
        if (m_tab.busy.has_value())
            width += m_metrics.indicatorSize + m_metrics.indicatorSpacing;
        // At least as high as the indicator, so a small font does not crop it.
        const double height = std::max(metrics.height(), m_metrics.indicatorSize);
        return {int(std::ceil(width + 2 * m_metrics.tabInsetX)), int(std::ceil(height + 2 * m_metrics.tabInsetY))};
    }

    // Left empty so a click does not toggle the check mark; clicked is still emitted, and
    // refreshButtons() sets the checked state.
    void nextCheckState() override {}
    bool hitButton(const QPoint &pos) const override
    {
        // The whole capsule takes the click.
        return rect().contains(pos);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font());
        // Taken from sizeHint() so that measuring and painting agree; any extra width is split
        // evenly on both sides.
        const QSizeF content(sizeHint().width() - 2 * m_metrics.tabInsetX, 0);
        double x = (width() - content.width()) / 2;
        const double cy = height() / 2.0;
        if (m_tab.busy.has_value()) {
            if (*m_tab.busy) {
                const double s = m_metrics.indicatorSize;
                QRectF spinner(x + 1, cy - s / 2 + 1, s - 2, s - 2);
                painter.setPen(QPen(m_color, 1.5, Qt::SolidLine, Qt::RoundCap));
                // The fraction of the current second is the fraction of a turn. Arc angles are in
                // sixteenths of a degree and negative is clockwise, so 0.25 s gives -90 * 16 =
                // -1440.
                const int start = int(std::fmod(QDateTime::currentMSecsSinceEpoch() / 1000.0, 1.0) * -360 * 16);
                painter.drawArc(spinner, start, 270 * 16);
            }
            // Advances even when the spinner is idle, as sizeHint() reserved the room, so the
            // title does not jump when busy changes.
            x += m_metrics.indicatorSize + m_metrics.indicatorSpacing;
        }
        if (!m_icon.isNull()) {
            const double s = metrics.height();
            m_icon.paint(&painter, QRect(int(x), int(cy - s / 2), int(s), int(s)));
            x += s + 4;
        }
        painter.setPen(m_color);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         m_tab.title);
    }

private:
    PillTab m_tab;
    PillTabs::Metrics m_metrics;
    QIcon m_icon;
    QTimer m_spin;
    bool m_highlighted = false;
    QColor m_color;
};

} // namespace

// Medium and Regular differ only in the last value. The return after the switch covers values
// outside the enum.
PillTabs::Metrics PillTabs::metrics(Size size)
{
    switch (size) {
    case Size::Small:
        return {2, 2, 8, 2, 4, 10, -3};
    case Size::Medium:
        return {4, 3, 14, 4, 6, 14, -2};
    case Size::Regular:
        return {4, 3, 14, 4, 6, 14, 0};
    }
    return {4, 3, 14, 4, 6, 14, 0};
}

PillTabs::PillTabs(const QVariant &selection, const QList<PillTab> &tabs, Size size, Style style, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_size(size)
    , m_style(style)
{
    setObjectName(QStringLiteral("pillTabs"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A critically damped spring of 0.25 s: it eases out and never overshoots.
    m_slide.setDuration(250);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves the highlight, so m_highlight holds the position in flight and a
    // new slide can start from there.
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &rect) {
        m_highlight = rect.toRectF();
        update();
    });
    connect(&m_slide, &QVariantAnimation::finished, this, [this] {
        // Runs only when a slide reaches its end, since stop() does not emit finished. The pending
        // value is cleared before commit() because a selectionChanged handler may call back into
        // this widget.
        const QVariant value = m_sliding;
        m_sliding = QVariant();
        // A later choice took over this slide: that one commits its own value.
        if (value.isValid() && m_shown && *m_shown == value)
            commit(value);
    });
    setTabs(tabs);
}

PillTabs::~PillTabs() = default;

QAbstractButton *PillTabs::button(int index) const
{
    return m_buttons.value(index);
}

void PillTabs::setTabs(const QList<PillTab> &tabs)
{
    m_tabs = tabs;
    rebuildButtons();
}

// Keeps m_buttons and m_tabs the same length and in the same order, which the layout and colouring
// code relies on when indexing both.
void PillTabs::rebuildButtons()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const PillTab &tab : std::as_const(m_tabs)) {
        auto *button = new PillTabButton(tab, m_size, this);
        const QVariant value = tab.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        // Children added to a parent that is already visible stay hidden until shown.
        button->show();
        m_buttons.append(button);
    }
    refreshButtons();
    layoutButtons();
    updateGeometry();
}

// Spacing is added between tabs only, so three tabs get two gaps. With no tabs, one line of text
// plus its insets keeps the row from collapsing.
QSize PillTabs::sizeHint() const
{
    const Metrics m = metrics(m_size);
    double width = 2 * m.trackInset;
    double height = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSize hint = m_buttons[i]->sizeHint();
        width += hint.width() + (i > 0 ? m.tabSpacing : 0);
        height = std::max(height, double(hint.height()));
    }
    if (m_buttons.isEmpty())
        height = QFontMetricsF(font()).height() + 2 * m.tabInsetY;
    return {int(std::ceil(width)), int(std::ceil(height + 2 * m.trackInset))};
}

void PillTabs::layoutButtons()
{
    const Metrics m = metrics(m_size);
    double x = m.trackInset;
    const double rowHeight = height() - 2 * m.trackInset;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSize hint = m_buttons[i]->sizeHint();
        const QRect frame(int(x), int(m.trackInset + (rowHeight - hint.height()) / 2), hint.width(), hint.height());
        m_buttons[i]->setGeometry(frame);
        const QVariant value = m_tabs[i].value;
        // Frames are found by value, not index. Tabs sharing a value share one entry, and the last
        // one laid out wins. Entries of removed tabs stay in the list.
        auto known = std::find_if(m_frames.begin(), m_frames.end(), [&](const auto &entry) { return entry.first == value; });
        if (known == m_frames.end())
            m_frames.append({value, QRectF(frame)});
        else
            known->second = QRectF(frame);
        x += hint.width() + m.tabSpacing;
    }
    // A running slide owns m_highlight, so it is left alone; otherwise the highlight snaps to the
    // new layout.
    if (m_slide.state() != QAbstractAnimation::Running) {
        const std::optional<QRectF> frame = frameFor(displayedValue());
        m_highlight = frame.value_or(QRectF());
    }
    update();
}

std::optional<QRectF> PillTabs::frameFor(const QVariant &value) const
{
    for (const auto &entry : m_frames) {
        if (entry.first == value)
            return entry.second;
    }
    return std::nullopt;
}

QVariant PillTabs::displayedValue() const
{
    return m_shown ? *m_shown : m_selection;
}

QRectF PillTabs::highlightRect() const
{
    const QVariant shown = displayedValue();
    // m_frames can still hold a removed tab, so the value must also be among the current tabs
    // before a highlight is reported.
    const bool known = std::any_of(m_tabs.begin(), m_tabs.end(), [&](const PillTab &tab) { return tab.value == shown; });
    if (!known || !frameFor(shown))
        return {};
    return m_highlight;
}

// Compares with the displayed value, so clicking the target of a running slide again does not
// restart it. m_sliding has to be set after setShown(), which clears it.
void PillTabs::choose(const QVariant &value)
{
    if (value == displayedValue())
        return;
    if (ReduceMotion::shared().isOn()) {
        setShown(value, false);
        commit(value);
        return;
    }
    // Without a frame to slide from or to, the highlight jumps and the value is written at once.
    if (setShown(value, true))
        m_sliding = value;
    else
        commit(value);
}

// Emits nothing. Before the first show m_shown is unset, so only the stored value changes. During
// a slide to a different tab, setShown() redirects the highlight and drops the click that was
// waiting.
void PillTabs::setSelection(const QVariant &value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    if (m_shown && *m_shown != value)
        setShown(value, !ReduceMotion::shared().isOn());
    refreshButtons();
}

// The value and the buttons are updated before the signal, so a handler sees the new state, and
// one that echoes the value into setSelection() returns at once.
void PillTabs::commit(const QVariant &value)
{
    m_selection = value;
    refreshButtons();
    Q_EMIT selectionChanged(value);
}

// Returns true only if a slide was started, which tells choose() whether to wait for it. A slide
// needs animation allowed, a known target frame and a non-empty highlight to start from; otherwise
// the highlight jumps, or becomes empty when the target has no frame.
bool PillTabs::setShown(const QVariant &value, bool animated)
{
    m_shown = value;
    m_slide.stop();
    m_sliding = QVariant();
    const std::optional<QRectF> target = frameFor(value);
    if (animated && target && !m_highlight.isEmpty()) {
        m_slide.setStartValue(m_highlight);
        m_slide.setEndValue(*target);
        m_slide.start();
    } else {
        m_highlight = target.value_or(QRectF());
    }
    refreshButtons();
    update();
    return m_slide.state() == QAbstractAnimation::Running;
}

// Lightness runs from 0 to 255, so 128 splits it in half.
bool PillTabs::isDark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

void PillTabs::refreshButtons()
{
    const QVariant shown = displayedValue();
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);
    for (int i = 0; i < m_buttons.size(); ++i) {
        // The cast holds because rebuildButtons() is the only place that fills m_buttons, always
        // with PillTabButton.
        auto *button = static_cast<PillTabButton *>(m_buttons[i]);
        const bool highlighted = m_tabs[i].value == shown;
        // Accent turns the highlighted label white, Raised dims the others, and Neutral keeps one
        // colour for all.
        QColor color = primary;
        if (m_style == Style::Accent && highlighted)
            color = Qt::white;
        else if (m_style == Style::Raised && !highlighted)
            color = secondary;
        button->setLook(highlighted, color, m_style == Style::Raised && highlighted);
        // The accessible "selected" follows the owner's value, not the slide.
        button->setChecked(m_tabs[i].value == m_selection);
    }
}

void PillTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends full semicircles: a 200x30 widget has a 199x29 track and a
    // radius of 14.5.
    const double radius = track.height() / 2;

    QColor trackFill = Qt::transparent;
    QColor highlightFill;
    switch (m_style) {
    case Style::Accent:
        // withAlpha overrides the 0.55 already in secondary, so the fill ends at 0.12, not at
        // their product.
        trackFill = withAlpha(secondary, 0.12);
        highlightFill = palette().color(QPalette::Highlight);
        break;
    case Style::Neutral:
        highlightFill = withAlpha(secondary, 0.22);
        break;
    case Style::Raised:
        trackFill = withAlpha(primary, 0.07);
        highlightFill = isDark() ? QColor(255, 255, 255, qRound(0.2 * 255)) : QColor(Qt::white);
        break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, radius, radius);
    if (m_style == Style::Raised) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(palette().color(QPalette::Mid), 0.5), 1));
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

    const QRectF highlight = highlightRect();
    // A selection that matches no tab leaves just the track.
    if (highlight.isEmpty())
        return;
    const double r = highlight.height() / 2;
    if (m_style == Style::Raised) {
        // A faint shadow under the raised pill. Growing it by 0.75 and shifting it down 0.5 lets
        // it show 0.25 above the pill and 1.25 below.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, qRound(0.18 * 255 / 2)));
        painter.drawRoundedRect(highlight.translated(0, 0.5).adjusted(-0.75, -0.75, 0.75, 0.75), r, r);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlightFill);
    painter.drawRoundedRect(highlight, r, r);
}

void PillTabs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void PillTabs::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show fixes the starting position, so selections set earlier appear without a
    // slide. The layout runs again because m_highlight may still belong to an older selection.
    if (!m_shown) {
        m_shown = m_selection;
        layoutButtons();
        refreshButtons();
    }
}

void PillTabs::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The buttons hold copies of palette colours and need them pushed again; the track and
    // highlight read the palette on each paint.
    if (event->type() == QEvent::PaletteChange)
        refreshButtons();
}

} // namespace quil
