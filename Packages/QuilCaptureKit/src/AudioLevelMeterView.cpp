/*
 * Paints a microphone icon and a row of coloured segments for a level that is nominally 0 to 1.
 * Two levels are kept: the last one set, which drives the icon's tint and the accessible text at
 * once, and the shown one, which an animation moves towards it and which decides the lit segments.
 * Setters only store state and ask for a repaint; the painting asks the pure helper functions for
 * each segment's place, colour and lit state.
 */
#include "QuilCaptureKit/AudioLevelMeterView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace quil {

namespace {

constexpr qreal kSpacing = 3;
constexpr qreal kSegmentHeight = 12;
constexpr qreal kSymbolSize = 12;
constexpr qreal kCornerRadius = 2;
const QColor kGreen(52, 199, 89);
const QColor kYellow(255, 204, 0);
const QColor kRed(255, 59, 48);

// Reports the meter to assistive tools as an indicator. The value text is read from the widget at
// each query, so nothing here can go stale.
class MeterAccessible : public QAccessibleWidget {
public:
    explicit MeterAccessible(AudioLevelMeterView *meter) : QAccessibleWidget(meter, QAccessible::Indicator) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *meter = static_cast<const AudioLevelMeterView *>(widget());
        switch (t) {
        case QAccessible::Name:
            return QStringLiteral("Microphone level");
        case QAccessible::Value:
            return meter->accessibleValueText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// Returning null for other objects lets Qt try its remaining factories.
QAccessibleInterface *meterAccessibleFactory(const QString &, QObject *object)
{
    if (auto *meter = qobject_cast<AudioLevelMeterView *>(object))
        return new MeterAccessible(meter);
    return nullptr;
}

} // namespace

AudioLevelMeterView::AudioLevelMeterView(float level, int segmentCount, QWidget *parent)
    : QWidget(parent), m_level(level), m_shownLevel(level), m_segmentCount(std::max(0, segmentCount)),
      m_animation(new QVariantAnimation(this))
{
    // The static initialiser runs once per process, so further meters don't install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(meterAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(QStringLiteral("Microphone level"));
    m_animation->setDuration(80);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownLevel = value.toFloat();
        update();
    });
}

// Restarts the short glide towards the new level. An unchanged level neither restarts the
// animation nor notifies assistive tools.
void AudioLevelMeterView::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    m_animation->stop();
    // Starting from what is on screen, not from the previous target, avoids a jump when a level
    // arrives in mid-glide.
    m_animation->setStartValue(m_shownLevel);
    m_animation->setEndValue(level);
    m_animation->start();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValueText());
        QAccessible::updateAccessibility(&event);
    }
}

void AudioLevelMeterView::setSegmentCount(int count)
{
    count = std::max(0, count);
    if (m_segmentCount == count)
        return;
    m_segmentCount = count;
    update();
}

QString AudioLevelMeterView::accessibleValueText() const
{
    // In single precision, as the level is kept: widened to double first, 0.29 would read 28.
    const float percent = m_level * 100.0f;
    return QString::number(qint64(std::trunc(percent))) + QStringLiteral(" percent");
}

// Colours follow the segment's position, not the level. With 10 segments, 0 to 5 are green, 6 to 8
// yellow (0.6 is no longer below 0.6) and 9 red.
QColor AudioLevelMeterView::segmentColor(int index, int segmentCount)
{
    const double position = double(index) / double(segmentCount);
    if (position < 0.6)
        return kGreen;
    if (position < 0.85)
        return kYellow;
    return kRed;
}

// The comparison is strict, so level 0 lights nothing. With 10 segments, level 0.5 lights 0 to 4,
// and segment 5 needs more than 0.5.
bool AudioLevelMeterView::isSegmentLit(int index, int segmentCount, float level)
{
    return level > float(index) / float(segmentCount);
}

// Shares out the width left after the icon and the gaps. For 200×16 and 10 segments: left is 15,
// available is 200 - 15 - 27 = 158, each segment is 15.8 wide and top is 2. A widget too narrow
// gives zero-width segments, never negative ones.
QList<QRectF> AudioLevelMeterView::segmentRects(QSize size, int segmentCount)
{
    QList<QRectF> rects;
    if (segmentCount <= 0)
        return rects;
    const qreal left = kSymbolSize + kSpacing;
    const qreal available = std::max<qreal>(0, size.width() - left - kSpacing * (segmentCount - 1));
    const qreal width = available / segmentCount;
    const qreal top = (size.height() - kSegmentHeight) / 2;
    for (int i = 0; i < segmentCount; ++i)
        rects.append(QRectF(left + i * (width + kSpacing), top, width, kSegmentHeight));
    return rects;
}

QSize AudioLevelMeterView::sizeHint() const
{
    return QSize(200, 16);
}

void AudioLevelMeterView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The symbol, tinted: green while sound comes in.
    const QColor symbolColor = m_level > 0.02f ? kGreen : palette().color(QPalette::PlaceholderText);
    const QRectF symbolRect(0, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    QPixmap symbol = QIcon::fromTheme(QStringLiteral("audio-input-microphone-symbolic"),
        QIcon::fromTheme(QStringLiteral("audio-input-microphone")))
                         .pixmap(QSize(int(kSymbolSize), int(kSymbolSize)));
    // An icon theme may have neither icon; a plain rounded shape then stands in for it.
    if (!symbol.isNull()) {
        QPainter tint(&symbol);
        // SourceIn keeps the icon's transparency and replaces its colour, so the fill takes the
        // icon's shape.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(symbol.rect(), symbolColor);
        tint.end();
        painter.drawPixmap(symbolRect.toRect(), symbol);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(symbolColor);
        painter.drawRoundedRect(symbolRect.adjusted(3, 0, -3, -3), 3, 3);
    }

    painter.setPen(Qt::NoPen);
    const auto rects = segmentRects(size(), m_segmentCount);
    for (int i = 0; i < rects.size(); ++i) {
        // Unlit segments stay faintly visible, so the full scale can be read even in silence.
        painter.setOpacity(isSegmentLit(i, m_segmentCount, m_shownLevel) ? 1.0 : 0.15);
        painter.setBrush(segmentColor(i, m_segmentCount));
        painter.drawRoundedRect(rects.at(i), kCornerRadius, kCornerRadius);
    }
}

} // namespace quil
