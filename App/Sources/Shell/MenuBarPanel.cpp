/*
 * Builds a fixed-width stack of header, content and action row, and turns mouse input on the
 * header into a press-and-pull gesture. eventFilter feeds press, move and release to dragChanged
 * and dragEnded, which go through setPressed to change the cursor and run two animations. Their
 * values come back through setSink and setTearOpacity, and applyMargins turns the sink into layout
 * margins. The header button and the tear line lie outside the layout, so placeOverlays has to
 * position them by hand.
 */
#include "Shell/MenuBarPanel.h"

#include "Shell/TearLine.h"

#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/SystemImage.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Changes a copy of the label's own palette, so its other colours stay as they are.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Multiplies the point size, so `base` must have one: pointSizeF() is -1 for a font set in pixels.
QFont scaledFont(const QFont &base, double factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

MenuBarPanel::MenuBarPanel(const QString &title, int width, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_header(new QWidget(this))
    , m_headerRow(new QHBoxLayout(m_header))
    , m_title(new QLabel(title, m_header))
    , m_titleNote(new QLabel(m_header))
    , m_subtitle(new QLabel(m_header))
    , m_footnote(new QLabel(this))
    , m_contentSlot(new QVBoxLayout)
    , m_actionBox(new QWidget(this))
    , m_actions(new QHBoxLayout(m_actionBox))
    , m_tearLine(new TearLine(this))
{
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(width);

    m_title->setObjectName(QStringLiteral("menuBarPanelTitle"));
    m_title->setFont(scaledFont(font(), 1.0, true));
    m_titleNote->setObjectName(QStringLiteral("menuBarPanelTitleNote"));
    m_titleNote->setFont(scaledFont(font(), 0.8));
    m_titleNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_titleNote, tertiaryColor(palette()));
    m_titleNote->hide();
    m_subtitle->setObjectName(QStringLiteral("menuBarPanelSubtitle"));
    m_subtitle->setFont(scaledFont(font(), 0.85));
    m_subtitle->hide();
    m_footnote->setObjectName(QStringLiteral("menuBarPanelFootnote"));
    m_footnote->setFont(scaledFont(font(), 0.8));
    m_footnote->setAlignment(Qt::AlignHCenter);
    m_footnote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_footnote, tertiaryColor(palette()));
    m_footnote->hide();

    m_header->setObjectName(QStringLiteral("menuBarPanelHeader"));
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    m_headerRow->addWidget(m_title, 0, Qt::AlignBaseline);
    m_headerRow->addWidget(m_titleNote, 1, Qt::AlignBaseline);
    m_headerRow->addSpacing(6);
    m_headerRow->addStretch();
    m_headerRow->addWidget(m_subtitle, 0, Qt::AlignBaseline);
    // The header is a plain widget, so its mouse events are picked up by this panel's eventFilter.
    m_header->installEventFilter(this);
    m_header->setToolTip(headerToolTip(false));

    m_actionBox->setObjectName(QStringLiteral("menuBarPanelActions"));
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);

    m_layout->setSpacing(kSpacing);
    m_layout->addWidget(m_header);
    m_layout->addWidget(divider(this));
    m_layout->addLayout(m_contentSlot);
    m_layout->addWidget(divider(this));
    // The footnote sits a little closer to the action row than the rest are spaced.
    auto *foot = new QVBoxLayout;
    // The negative margin is added to the spacing: 10 - 4 leaves 6 between the action row and the
    // footnote.
    foot->setSpacing(kSpacing + kFootnoteTopMargin);
    foot->addWidget(m_actionBox);
    foot->addWidget(m_footnote);
    m_layout->addLayout(foot);
    applyMargins();

    m_tearLine->setOpacity(0);
    m_tearLine->hide();

    // The animations only produce numbers; these two setters are what moves the panel and fades
    // the line.
    connect(&m_sinkAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setSink(value.toReal()); });
    connect(&m_tearAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setTearOpacity(value.toReal()); });
}

MenuBarPanel::~MenuBarPanel()
{
    // A panel destroyed while held gives the cursor back.
    if (m_cursorPushed)
        QApplication::restoreOverrideCursor();
}

void MenuBarPanel::setSubtitle(const std::optional<QString> &subtitle, const std::optional<QColor> &tint)
{
    m_subtitle->setVisible(subtitle.has_value());
    m_subtitle->setText(subtitle.value_or(QString()));
    // The colour is set again on each call, so a tint from an earlier subtitle does not linger.
    setTextColor(m_subtitle, tint.value_or(secondaryColor(palette())));
}

void MenuBarPanel::setSubtitleHelp(const QString &help)
{
    m_subtitle->setToolTip(help);
}

void MenuBarPanel::setTitleNote(const std::optional<QString> &note)
{
    // The full text is kept apart from the label, which may hold a cut version; elideNotes starts
    // from the full text each time.
    m_titleNoteText = note.value_or(QString());
    m_titleNote->setVisible(note.has_value());
    elideNotes();
}

void MenuBarPanel::setFootnote(const std::optional<QString> &footnote)
{
    m_footnoteText = footnote.value_or(QString());
    m_footnote->setVisible(footnote.has_value());
    // The tooltip carries the whole footnote, as the label may show it with its middle missing.
    m_footnote->setToolTip(m_footnoteText);
    elideNotes();
}

// Appends to the content slot without removing anything, so a second call puts its widget below
// the first.
void MenuBarPanel::setContent(QWidget *content)
{
    content->setParent(this);
    m_contentSlot->addWidget(content);
}

qreal MenuBarPanel::fontScale(ActionSize size)
{
    switch (size) {
    case ActionSize::regular:
        return 1.0;
    case ActionSize::small:
        return 0.85;
    case ActionSize::mini:
        return 0.75;
    }
    return 1.0;
}

// Scales from the panel's font, not the row's current one, so repeated calls do not shrink it
// further. With a 10 point panel font, mini gives 7.5.
void MenuBarPanel::setActionSize(ActionSize size)
{
    m_actionSize = size;
    // Buttons added later take the row's font too.
    m_actionBox->setFont(scaledFont(font(), fontScale(size)));
}

void MenuBarPanel::setHeaderButton(std::optional<HeaderButton> button)
{
    // The old button goes first, so there is at most one, and passing no value just removes it.
    delete m_headerButton;
    m_headerButton = nullptr;
    m_headerButtonSpec = std::move(button);
    if (m_headerButtonSpec) {
        auto *tool = new QToolButton(this);
        tool->setObjectName(QStringLiteral("menuBarPanelHeaderButton"));
        tool->setAutoRaise(true);
        tool->setIcon(SystemImage::icon(m_headerButtonSpec->systemImage));
        tool->setToolTip(m_headerButtonSpec->help);
        tool->setAccessibleName(m_headerButtonSpec->help);
        connect(tool, &QToolButton::clicked, this, [this] {
            if (m_headerButtonSpec && m_headerButtonSpec->action)
                m_headerButtonSpec->action();
        });
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        tool->show();
        m_headerButton = tool;
    }
    // Reserves or gives back the header row's room at the right and places the new button.
    applyMargins();
}

void MenuBarPanel::setHeaderDrag(std::optional<HeaderDrag> drag)
{
    // Let go while the old drag is still set: setPressed does nothing without one, so the cursor
    // and the sink would stay in their held state.
    if (!drag && m_pressed)
        panelDisappeared();
    m_headerDrag = std::move(drag);
    m_header->setToolTip(headerToolTip(m_headerDrag.has_value()));
}

void MenuBarPanel::setHeaderInset(HeaderInset inset)
{
    if (m_headerInset == inset)
        return;
    m_headerInset = inset;
    applyMargins();
}

QColor MenuBarPanel::secondaryColor(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor MenuBarPanel::tertiaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::PlaceholderText);
    // Replaces the colour's alpha rather than multiplying it, so a placeholder colour that is
    // already translucent also ends at 0.7.
    color.setAlphaF(0.7);
    return color;
}

// Measures straight-line distance: a move of (2, 2) is about 2.83 and does not count, while (0, 3)
// reaches the threshold of 3 exactly and does.
bool MenuBarPanel::passesDragThreshold(QPointF translation)
{
    return std::hypot(translation.x(), translation.y()) >= kDragThreshold;
}

QString MenuBarPanel::headerToolTip(bool hasHeaderDrag)
{
    return hasHeaderDrag ? QStringLiteral("Drag down to pull it off as a window") : QString();
}

QMargins MenuBarPanel::panelMargins(HeaderInset inset)
{
    return {kMargin, inset.top + kMargin, kMargin, kMargin};
}

// Uses the same top as panelMargins, so the button lines up with the header. The sink is added
// later, in placeOverlays.
QPoint MenuBarPanel::headerButtonOffset(HeaderInset inset)
{
    return {kHeaderButtonTrailing, inset.top + kMargin};
}

void MenuBarPanel::dragChanged(QPointF translation)
{
    if (!m_pressed)
        setPressed(true);
    // Once set, this stays on until the drag ends, so moving back near the start still reports
    // changes.
    if (!m_dragging && passesDragThreshold(translation))
        m_dragging = true;
    if (m_dragging && m_headerDrag && m_headerDrag->changed)
        m_headerDrag->changed();
}

void MenuBarPanel::dragEnded()
{
    // A press that never passed the threshold ends without a callback. The callback runs before
    // the state is cleared, so isDragging() is still true inside it.
    if (m_dragging && m_headerDrag && m_headerDrag->ended)
        m_headerDrag->ended();
    m_dragging = false;
    setPressed(false);
}

// Resets the gesture directly and does not call the drag's `ended`, so a host hears nothing when a
// pull is cut short this way.
void MenuBarPanel::panelDisappeared()
{
    if (m_pressed) {
        if (m_cursorPushed) {
            QApplication::restoreOverrideCursor();
            m_cursorPushed = false;
        }
        // Cleared before setTearOpacity(0), which keeps the line visible as long as the header
        // counts as pressed. The animations are stopped first so that they cannot write over the
        // zeros.
        m_pressed = false;
        m_sinkAnimation.stop();
        m_tearAnimation.stop();
        setSink(0);
        setTearOpacity(0);
    }
    m_dragging = false;
}

void MenuBarPanel::setPressed(bool pressed)
{
    // Without a header drag a press has no effect, and repeated moves during one press do not
    // restart the animations.
    if (!m_headerDrag || pressed == m_pressed)
        return;
    // Once per press, given back once on release.
    if (pressed && !m_cursorPushed) {
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
        m_cursorPushed = true;
    } else if (!pressed && m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    m_pressed = pressed;
    const bool reduceMotion = ReduceMotion::shared().isOn();
    const qreal sinkTarget = pressed ? pressedSink(reduceMotion) : 0;
    const qreal tearTarget = pressed ? 1 : 0;
    m_sinkAnimation.stop();
    m_tearAnimation.stop();
    // With reduced motion, or while the panel is not visible, the end state is set at once. The
    // reduced-motion sink is 0, so only the tear line and the cursor show the press.
    if (reduceMotion || !isVisible()) {
        setSink(sinkTarget);
        setTearOpacity(tearTarget);
        return;
    }
    // Pressing eases out; letting go springs back.
    const int duration = pressed ? kPressMs : kReleaseMs;
    m_sinkAnimation.setDuration(duration);
    m_sinkAnimation.setEasingCurve(pressed ? QEasingCurve::OutQuad : QEasingCurve::OutBack);
    // Starts from the present value, so a release halfway through the press, at sink 2, goes from
    // 2 back to 0 without a jump.
    m_sinkAnimation.setStartValue(m_sink);
    m_sinkAnimation.setEndValue(sinkTarget);
    m_tearAnimation.setDuration(duration);
    m_tearAnimation.setEasingCurve(QEasingCurve::OutQuad);
    m_tearAnimation.setStartValue(m_tearLine->opacity());
    m_tearAnimation.setEndValue(tearTarget);
    m_sinkAnimation.start();
    m_tearAnimation.start();
    // Repeats the current opacity to have the visibility worked out again with the new m_pressed:
    // on a press the line is up at once, even at opacity 0.
    setTearOpacity(m_tearLine->opacity());
}

void MenuBarPanel::setSink(qreal sink)
{
    m_sink = sink;
    applyMargins();
}

void MenuBarPanel::setTearOpacity(qreal opacity)
{
    // Keeps the opacity in the range 0 to 1 whatever the caller passes.
    opacity = std::clamp(opacity, 0.0, 1.0);
    m_tearLine->setOpacity(opacity);
    // Up from the press on, fading in; gone once it has faded out.
    const bool shown = m_pressed || opacity > 0;
    m_tearLine->setVisible(shown);
    if (shown)
        m_tearLine->raise();
}

void MenuBarPanel::applyMargins()
{
    // The sink moves the whole stack down without changing the panel's height.
    const QMargins base = panelMargins(m_headerInset);
    // Layout margins are whole pixels, so the animated sink is rounded. At a sink of 4 with no
    // inset, the top goes from 14 to 18 and the bottom from 14 to 10, and their sum stays 28.
    const int sink = int(std::lround(m_sink));
    m_layout->setContentsMargins(base.left(), base.top() + sink, base.right(), base.bottom() - sink);
    // The right-hand room keeps the subtitle clear of the header button, which the layout knows
    // nothing about.
    m_headerRow->setContentsMargins(m_headerInset.leading, 0, m_headerButtonSpec ? kHeaderButtonRoom : 0, 0);
    placeOverlays();
}

void MenuBarPanel::placeOverlays()
{
    m_tearLine->setGeometry(0, 0, width(), m_tearLine->height());
    if (m_headerButton) {
        const QPoint offset = headerButtonOffset(m_headerInset);
        const QSize size = m_headerButton->sizeHint();
        // The offset is measured from the right edge: in a 300 wide panel a 20 wide button lands
        // at x 268. Adding the rounded sink moves it in step with the header.
        m_headerButton->setGeometry(width() - offset.x() - size.width(), offset.y() + int(std::lround(m_sink)), size.width(),
                                    size.height());
        m_headerButton->raise();
    }
}

// Left-button events on the header are consumed while a header drag is set; otherwise they go on
// to normal handling.
bool MenuBarPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_header)
        return QWidget::eventFilter(watched, event);
    // The header's drag starts at the press (no minimum distance) and is
    // measured in screen coordinates, as the panel itself may move.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragStart = mouse->globalPosition();
        // An empty translation marks the header as pressed but stays below the threshold, so no
        // drag begins yet.
        dragChanged({});
        return m_headerDrag.has_value();
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A move event has no single button of its own, so the set of held buttons is tested
        // instead.
        if (!(mouse->buttons() & Qt::LeftButton))
            break;
        dragChanged(mouse->globalPosition() - m_dragStart);
        return m_headerDrag.has_value();
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        dragEnded();
        return m_headerDrag.has_value();
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MenuBarPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A panel hidden in mid-press may not get the release, so the cursor and the sink are reset
    // here.
    panelDisappeared();
}

void MenuBarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    elideNotes();
}

void MenuBarPanel::elideNotes()
{
    // One line each, never wrapped: the footnote loses its middle, the title note its end.
    const int inner = width() - 2 * kMargin;
    m_footnote->setText(m_footnote->fontMetrics().elidedText(m_footnoteText, Qt::ElideMiddle, inner));
    const int headerRoom = inner - m_headerInset.leading - (m_headerButtonSpec ? kHeaderButtonRoom : 0);
    // Never below zero, even when the title and subtitle already fill the header.
    const int noteRoom = std::max(0, headerRoom - m_title->sizeHint().width() - m_subtitle->sizeHint().width() - 12);
    m_titleNote->setText(m_titleNote->fontMetrics().elidedText(m_titleNoteText, Qt::ElideRight, noteRoom));
}

} // namespace quil
