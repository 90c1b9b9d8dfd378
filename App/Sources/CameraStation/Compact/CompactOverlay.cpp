/*
 * Builds the compact overlay's widgets once in the constructor; after that refresh() is the one
 * place that sets the dot, the page shown in the pill and the pill's tooltip. It reads the
 * recording and session flags afresh from the capture engine, so the result is the same whichever
 * signal or setter called it. The caption goes its own way through setCaption(). Presses on the
 * buttons and record controls go out to the given actions or the model, and the pill follows once
 * the engine signals a change.
 */
#include "CameraStation/Compact/CompactOverlay.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Compact/LiveElapsedText.h"
#include "CameraStation/Window/CompactCloseButton.h"
#include "CameraStation/Window/RecordControls.h"

#include <QuilCaptureKit/CaptureController.h>

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quil {

namespace {

// Black at 55 percent: 255 * 0.55 = 140.25, rounded to an alpha of 140.
const QColor kShade(0, 0, 0, int(std::lround(255 * 0.55)));

// A box drawn as a capsule of the overlay's shade behind its content.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kShade);
        // Half the height makes both ends full half circles: a capsule 20 high gets a radius of
        // 10.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

// One line of text cut to its width (at the tail or in the middle); it asks
// for the whole text's width but takes less.
class ElidedLine : public QWidget {
public:
    ElidedLine(Qt::TextElideMode mode, QWidget *parent) : QWidget(parent), m_mode(mode)
    {
        // Preferred lets the layout squeeze the line below its hint, down to the zero width of
        // minimumSizeHint(); the height stays that of one text line.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        // The size hint follows the text, so the layout must ask for it again; with update() alone
        // the capsule would keep the old text's width.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Qt::white);
        // The cut is made at each paint from the current width while m_text stays whole, so a line
        // that grows wider shows more of it again.
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, m_mode, width()));
    }

private:
    Qt::TextElideMode m_mode;
    QString m_text;
};

class DotView : public QWidget {
public:
    explicit DotView(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A plain button: two arrowheads pointing out of the corners, white on a shaded circle.
class FullSizeButton : public QAbstractButton {
public:
    explicit FullSizeButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(CompactOverlay::kCornerButtonSize, CompactOverlay::kCornerButtonSize);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? kShade.lighter(160) : kShade);
        painter.drawEllipse(QRectF(rect()));
        // The symbol is about 11 points across, drawn semibold.
        const QPointF c = QRectF(rect()).center();
        // In the 22 pixel button the centre is (11, 11), so the diagonal runs from (7, 7) to (15,
        // 15), and the upper head goes from (10, 7) through the corner (7, 7) to (7, 10).
        const qreal r = 4.0;
        const qreal head = 3.0;
        QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        QPainterPath heads;
        heads.moveTo(c + QPointF(-r + head, -r));
        heads.lineTo(c + QPointF(-r, -r));
        heads.lineTo(c + QPointF(-r, -r + head));
        heads.moveTo(c + QPointF(r - head, r));
        heads.lineTo(c + QPointF(r, r));
        heads.lineTo(c + QPointF(r, r - head));
        painter.drawPath(heads);
    }
};

} // namespace

CompactOverlay::CompactOverlay(CameraStationModel &model, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("compactOverlay"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    // Top row: the pill behind, the corner buttons in front of it.
    auto *top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // Made before the corner buttons, because later siblings stack above earlier ones: this widget
    // spans the whole row, and on top it would cover the buttons and get their clicks. Its side
    // margins of 30 leave 8 pixels between each 22 pixel button and the pill's room.
    auto *pillRoom = new QWidget(this);
    auto *pillRoomLayout = new QHBoxLayout(pillRoom);
    pillRoomLayout->setContentsMargins(kPillClearance, 0, kPillClearance, 0);
    m_pill = new Capsule(pillRoom);
    m_pill->setObjectName(QStringLiteral("compactStatusPill"));
    pillRoomLayout->addWidget(m_pill, 0, Qt::AlignCenter);
    auto *pill = new QHBoxLayout(m_pill);
    pill->setContentsMargins(8, 3, 8, 3);
    pill->setSpacing(5);
    auto *dot = new DotView(m_pill);
    dot->setObjectName(QStringLiteral("compactStatusDot"));
    m_dotView = dot;
    pill->addWidget(dot, 0, Qt::AlignVCenter);
    auto *label = new QWidget(m_pill);
    // Shows one page at a time but takes its size from the larger of the two, so switching between
    // elapsed time and ready text does not make the pill jump.
    auto *labelStack = new QStackedLayout(label);
    m_elapsed = new LiveElapsedText(&model, label);
    QFont elapsedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    elapsedFont.setPixelSize(13);
    elapsedFont.setBold(true);
    m_elapsed->setFont(elapsedFont);
    QPalette red = m_elapsed->palette();
    red.setColor(QPalette::WindowText, dotColor(Dot::recording));
    m_elapsed->setPalette(red);
    auto *ready = new ElidedLine(Qt::ElideRight, label);
    ready->setObjectName(QStringLiteral("compactReadyText"));
    QFont readyFont = ready->font();
    readyFont.setPixelSize(12);
    readyFont.setWeight(QFont::DemiBold);
    ready->setFont(readyFont);
    m_readyLabel = ready;
    labelStack->addWidget(m_elapsed);
    labelStack->addWidget(ready);
    pill->addWidget(label, 1, Qt::AlignVCenter);
    top->addWidget(pillRoom, 0, 0, Qt::AlignVCenter);

    m_close = new CompactCloseButton(kCornerButtonSize, std::move(actions.close), this);
    m_close->setObjectName(QStringLiteral("compactCloseButton"));
    top->addWidget(m_close, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_full = new FullSizeButton(this);
    m_full->setObjectName(QStringLiteral("compactFullSizeButton"));
    m_full->setToolTip(fullButtonHelp());
    m_full->setAccessibleName(QStringLiteral("Full"));
    // An empty std::function throws when called, so a missing action makes the click do nothing.
    connect(m_full, &QAbstractButton::clicked, this, [full = std::move(actions.full)] {
        if (full)
            full();
    });
    top->addWidget(m_full, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    stack->addLayout(top);

    // Takes up the spare height, which keeps the pill row at the top and the caption and controls
    // at the bottom.
    stack->addStretch(1);

    m_captionLine = new Capsule(this);
    m_captionLine->setObjectName(QStringLiteral("compactCaption"));
    auto *captionLayout = new QHBoxLayout(m_captionLine);
    captionLayout->setContentsMargins(8, 2, 8, 2);
    auto *captionText = new ElidedLine(Qt::ElideMiddle, m_captionLine);
    QFont captionFont = captionText->font();
    captionFont.setPixelSize(11);
    captionText->setFont(captionFont);
    m_captionText = captionText;
    captionLayout->addWidget(captionText);
    // Has to start hidden: m_caption starts as none, so a first setCaption() with none returns
    // early and would not hide it. While hidden it takes no room in the layout.
    m_captionLine->hide();
    stack->addWidget(m_captionLine, 0, Qt::AlignHCenter);

    m_controls = new RecordControls(
        model.capture(), [this] { m_model.toggleRecording(); }, [this] { m_model.cancelTake(); }, this);
    stack->addWidget(m_controls, 0, Qt::AlignHCenter);

    // Either signal leads to a full reread, so their order does not matter when both flags change
    // together.
    connect(&model.capture(), &CaptureController::isRecordingChanged, this, &CompactOverlay::refresh);
    connect(&model.capture(), &CaptureController::isSessionRunningChanged, this, &CompactOverlay::refresh);
    // The signals tell only of changes, so the state at creation is read here, after the widgets
    // that refresh() uses exist.
    refresh();
}

// Recording wins over the session flag: (true, false) still gives the recording dot.
CompactOverlay::Dot CompactOverlay::dotFor(bool isRecording, bool isSessionRunning)
{
    if (isRecording)
        return Dot::recording;
    return isSessionRunning ? Dot::running : Dot::idle;
}

QColor CompactOverlay::dotColor(Dot dot)
{
    switch (dot) {
    case Dot::recording:
        return QColor(255, 59, 48);
    case Dot::running:
        return QColor(40, 205, 65);
    case Dot::idle:
        break;
    }
    // Idle gets this grey, and so would a value outside the enum.
    return QColor(142, 142, 147);
}

// The keys are written out here rather than read from the menu's action, so a changed shortcut
// must be changed here too. Where native text spells out the modifiers it reads "Full (Window ▸
// Full, Ctrl+Shift+C)".
QString CompactOverlay::fullButtonHelp()
{
    return QStringLiteral("Full (Window ▸ Full, ") +
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C).toString(QKeySequence::NativeText) + QStringLiteral(")");
}

// A text set during a recording goes into the hidden page and appears when the recording ends.
void CompactOverlay::setReadyText(const QString &text)
{
    if (text == m_readyText)
        return;
    m_readyText = text;
    refresh();
}

void CompactOverlay::setCaption(const std::optional<QString> &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    static_cast<ElidedLine *>(m_captionText)->setText(caption.value_or(QString()));
    // The line may be cut in the middle, so the tooltip carries the whole caption.
    m_captionLine->setToolTip(caption.value_or(QString()));
    m_captionLine->setVisible(caption.has_value());
}

void CompactOverlay::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default and passes it to its parent; accepting it ends the press
    // here, including one that a capsule or text line inside left unhandled.
    event->accept();
}

void CompactOverlay::refresh()
{
    const bool recording = m_model.capture().isRecording();
    m_dot = dotFor(recording, m_model.capture().isSessionRunning());
    static_cast<DotView *>(m_dotView)->setColor(dotColor(m_dot));
    static_cast<ElidedLine *>(m_readyLabel)->setText(m_readyText);
    // Relies on m_elapsed being a direct child of the widget that holds the stacked layout, as the
    // constructor sets it up; another widget in between would make this cast wrong.
    static_cast<QStackedLayout *>(m_elapsed->parentWidget()->layout())
        ->setCurrentWidget(recording ? static_cast<QWidget *>(m_elapsed) : m_readyLabel);
    m_pill->setToolTip(recording ? QStringLiteral("Recording") : m_readyText);
}

} // namespace quil
