/*
 * Builds a bar from a column of controls and two double-clickable ends and keeps it in step with
 * the capture controller. layOut places the parts from the arrangement and the size; refresh sets
 * what depends on the capture state, such as the status page and the button. A resize or a new
 * arrangement runs both, since the size also decides whether the ready line shows, while a capture
 * signal needs refresh alone. A click on the button goes to the model, and the bar changes only
 * when the controller reports back.
 */
#include "CameraStation/Compact/MiniStationBar.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Compact/LiveAudioLevelMeter.h"
#include "CameraStation/Compact/LiveElapsedText.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/SystemImage.h>

#include <QFontDatabase>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quil {

namespace {

// A clear end of the bar that takes every click over its rectangle; a
// double-click on it runs the swap, which an area without size never sees.
class PictureArea : public QWidget {
public:
    PictureArea(std::function<void()> onDoubleClick, QWidget *parent)
        : QWidget(parent)
        , m_onDoubleClick(std::move(onDoubleClick))
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // An accepted press stops here; an ignored one would go on to the parent widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        if (width() > 0 && height() > 0 && m_onDoubleClick)
            m_onDoubleClick();
    }

private:
    std::function<void()> m_onDoubleClick;
};

// Qt draws one effect per widget subtree reliably, so the dimming of a crossing
// and its blur are one effect.
class DimmedBlur : public QGraphicsBlurEffect {
public:
    using QGraphicsBlurEffect::QGraphicsBlurEffect;
    qreal opacity = 1;

protected:
    void draw(QPainter *painter) override
    {
        painter->save();
        // Multiplied, so an opacity already set on the painter still counts.
        painter->setOpacity(painter->opacity() * opacity);
        QGraphicsBlurEffect::draw(painter);
        painter->restore();
    }
};

// Works the opacity into both colours: 0.45 gives the text an alpha of 115 and the background 63,
// against 255 and 140 at 1.
QString buttonStyle(qreal opacity)
{
    return QStringLiteral("QPushButton { color: rgba(255, 255, 255, %1); background-color: rgba(128, 128, 128, %2);"
                          " border: none; border-radius: 11px; padding: 4px 14px; }")
        .arg(int(std::round(255 * opacity)))
        .arg(int(std::round(255 * 0.55 * opacity)));
}

// Grows a fractional rectangle outward to whole pixels and cuts off negative coordinates: one from
// -3.5 to 40.2 becomes 0 to 41. A rectangle wholly left of or above the origin ends up empty.
QRect whole(const QRectF &rect)
{
    return rect.toAlignedRect().intersected(QRect(QPoint(0, 0), QSize(1 << 20, 1 << 20)));
}

} // namespace

MiniStationBar::MiniStationBar(CameraStationModel *model, Arrangement arrangement, std::function<void()> onSwap,
                               QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_arrangement(std::move(arrangement))
    , m_onSwap(std::move(onSwap))
{
    setObjectName(QStringLiteral("miniStationBar"));
    const auto swap = [this] {
        if (m_onSwap)
            m_onSwap();
    };
    m_pictureArea = new PictureArea(swap, this);
    m_pictureArea->setObjectName(QStringLiteral("miniPictureArea"));
    m_otherEnd = new PictureArea(swap, this);
    m_otherEnd->setObjectName(QStringLiteral("miniOtherEnd"));

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("miniControls"));

    // Without a model the bar still builds: the meter and the elapsed text accept null, and
    // refresh leaves the button disabled.
    CaptureController *capture = model ? &model->capture() : nullptr;
    m_meter = new LiveAudioLevelMeter(capture, m_column);
    m_elapsed = new LiveElapsedText(model, m_column);
    m_elapsed->setAlignment(Qt::AlignCenter);
    QPalette red = m_elapsed->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_elapsed->setPalette(red);
    m_ready = new QLabel(m_column);
    m_ready->setObjectName(QStringLiteral("miniReadyText"));
    m_ready->setTextFormat(Qt::PlainText);
    m_ready->setAlignment(Qt::AlignCenter);
    QPalette green = m_ready->palette();
    green.setColor(QPalette::WindowText, QColor(0x28, 0xa7, 0x45));
    m_ready->setPalette(green);
    m_readyStrip = new QWidget(m_column);
    m_readyStrip->setObjectName(QStringLiteral("miniReadyStrip"));
    m_readyStrip->setFixedHeight(1);

    auto *statusHolder = new QWidget(m_column);
    // Shows one of its three pages at a time; refresh picks which.
    m_status = new QStackedLayout(statusHolder);
    m_status->addWidget(m_elapsed);
    m_status->addWidget(m_ready);
    m_status->addWidget(m_readyStrip);

    m_button = new QPushButton(m_column);
    m_button->setObjectName(QStringLiteral("miniStartStop"));
    m_button->setMinimumWidth(80);
    QFont buttonFont = m_button->font();
    buttonFont.setPointSizeF(12);
    buttonFont.setWeight(QFont::Medium);
    m_button->setFont(buttonFont);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->toggleRecording();
    });

    auto *column = new QVBoxLayout(m_column);
    column->setSpacing(0);
    column->addWidget(m_meter);
    column->addSpacing(2);
    // Two equal stretches, here and above the button, keep the status in the middle of the space
    // between meter and button.
    column->addStretch(1);
    column->addWidget(statusHolder);
    column->addSpacing(2);
    column->addStretch(1);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    // The column takes ownership of the effect. layOut turns it on only during a crossing.
    auto *crossingLook = new DimmedBlur(m_column);
    crossingLook->setBlurRadius(2.5);
    crossingLook->opacity = 0.35;
    m_column->setGraphicsEffect(crossingLook);

    if (capture) {
        connect(capture, &CaptureController::isRecordingChanged, this, &MiniStationBar::refresh);
        connect(capture, &CaptureController::isSessionRunningChanged, this, &MiniStationBar::refresh);
    }
    // These run last because layOut uses the column's layout and effect without a check, and
    // refresh needs the status pages and the button.
    layOut();
    refresh();
}

void MiniStationBar::setArrangement(const Arrangement &arrangement)
{
    // An equal arrangement changes nothing, so the layout and style work is skipped.
    if (m_arrangement == arrangement)
        return;
    m_arrangement = arrangement;
    layOut();
    refresh();
}

MiniStationBarGeometry MiniStationBar::geometryFor(QSizeF size) const
{
    // A stacked bar is divided by the thumbnail's height, a side-by-side one by its width; the
    // other measure is not used.
    return m_arrangement.stacked
               ? MiniStationBarGeometry::stacked(size, m_arrangement.thumbnailHeight, m_arrangement.pictureAtBottom)
               : MiniStationBarGeometry::sideBySide(size, m_arrangement.thumbnailWidth, m_arrangement.pictureOnRight);
}

void MiniStationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
    refresh();
}

void MiniStationBar::layOut()
{
    const MiniStationBarGeometry geometry = geometryFor(size());
    m_pictureArea->setGeometry(whole(geometry.pictureArea));
    m_otherEnd->setGeometry(whole(geometry.otherEnd));
    // The picture's extent counts along the bar's own axis: height when stacked, width otherwise.
    // Without a picture, the empty tool tip clears an earlier one.
    const bool hasPicture = m_arrangement.stacked ? geometry.pictureArea.height() > 0 : geometry.pictureArea.width() > 0;
    m_pictureArea->setToolTip(!hasPicture ? QString()
                              : m_arrangement.stacked ? QStringLiteral("Double-click to move the picture to the other end")
                                                      : QStringLiteral("Double-click to move the picture to the other side"));
    m_column->setGeometry(whole(geometry.column));
    const int horizontal = int(std::round(geometry.horizontalMargin));
    const int vertical = int(std::round(geometry.verticalMargin));
    m_column->layout()->setContentsMargins(horizontal, vertical, horizontal, vertical);
    m_meter->setFixedHeight(int(std::round(geometry.meterHeight)));
    QFont elapsedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    elapsedFont.setPointSizeF(geometry.fontSize);
    elapsedFont.setBold(true);
    m_elapsed->setFont(elapsedFont);
    QFont readyFont = m_ready->font();
    // The ready text stops at 14 points: a geometry font size of 18 gives 18 for the elapsed time
    // but 14 here.
    readyFont.setPointSizeF(std::min(14.0, geometry.fontSize));
    readyFont.setWeight(QFont::Black);
    m_ready->setFont(readyFont);
    m_column->graphicsEffect()->setEnabled(m_arrangement.crossing);
}

void MiniStationBar::refresh()
{
    CaptureController *capture = m_model ? &m_model->capture() : nullptr;
    const bool recording = capture && capture->isRecording();
    const bool running = capture && capture->isSessionRunning();
    const MiniStationBarGeometry geometry = geometryFor(size());
    m_ready->setText(m_arrangement.readyText);
    // The strip shows no text of its own, so it carries the ready text as a tool tip.
    m_readyStrip->setToolTip(m_arrangement.readyText);
    // Recording wins over both ready pages, so the elapsed time is chosen whatever the bar's size.
    if (recording)
        m_status->setCurrentWidget(m_elapsed);
    else if (geometry.showsReadyLine())
        m_status->setCurrentWidget(m_ready);
    else
        m_status->setCurrentWidget(m_readyStrip);
    m_button->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // After the text: a button's text brings its own (mnemonic) shortcut.
    m_button->setShortcut(QKeySequence(Qt::Key_Space));
    m_button->setIcon(SystemImage::icon(recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle")));
    // Recording alone is enough, so a take can still be stopped when the session does not count as
    // running.
    const bool enabled = recording || running;
    m_button->setEnabled(enabled);
    m_buttonOpacity = enabled ? 1.0 : 0.45;
    // The opacity is part of the style text, so a change of it needs a new style sheet.
    m_button->setStyleSheet(buttonStyle(m_buttonOpacity));
    m_button->setToolTip(recording ? QStringLiteral("Stop recording (space bar)")
                         : enabled ? QStringLiteral("Start recording (space bar)")
                                   : QStringLiteral("Waiting for the camera"));
}

} // namespace quil
