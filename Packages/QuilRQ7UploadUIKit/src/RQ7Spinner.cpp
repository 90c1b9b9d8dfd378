/*
 * Draws a 270-degree arc that a timer turns by 30 degrees every 80 ms, so 12 steps or 960 ms make
 * a full turn; showing the widget starts the timer and hiding it stops it.
 */
#include "RQ7Spinner.h"

#include <QPainter>
#include <QPen>

namespace quil {

namespace {

constexpr int kStepDegrees = 30;
constexpr std::chrono::milliseconds kStep{80};

} // namespace

RQ7Spinner::RQ7Spinner(QWidget *parent)
    : QWidget(parent)
{
    // Clicks go to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kStep);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

void RQ7Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void RQ7Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void RQ7Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const qreal pen = std::max(1.5, side / 8.0);
    // Inset by a full pen width so the stroke stays inside the widget: a side of 16 gives a pen of
    // 2 and a box of 12.
    const QRectF box((width() - side) / 2.0 + pen, (height() - side) / 2.0 + pen, side - 2 * pen, side - 2 * pen);
    painter.setPen(QPen(palette().color(QPalette::PlaceholderText), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace quil
