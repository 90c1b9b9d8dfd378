/*
 * Stacks a clickable header above a content widget and shows or hides the content. A click on the
 * header goes through setExpanded(), the same path as a call from the host, so both give the same
 * signal and motion. The group holds the state, the style and the chevron's angle; the header
 * reads them from the group when it paints. The content appears or vanishes at once, and only the
 * chevron turns gradually.
 */
#include "QuilUIKit/DisclosureGroup.h"

#include "DisclosureChevron.h"

#include <QuilPlatform/ReduceMotion.h>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace quil {

namespace {
constexpr double kChevronBox = 12;
constexpr double kGap = 8;
} // namespace

// The header: chevron and title in one flat button as wide as the group.
class DisclosureGroup::Header : public QAbstractButton {
public:
    Header(const QString &label, DisclosureGroup *group)
        : QAbstractButton(group)
        , m_group(group)
    {
        setObjectName(QStringLiteral("disclosureHeader"));
        setText(label);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Room for chevron, gap and title, with 4 px added to the taller of text and chevron: a 16
        // px font gives a 20 px header.
        return {int(std::ceil(metrics.horizontalAdvance(text()) + kChevronBox + kGap)),
                int(std::ceil(std::max(metrics.height(), kChevronBox) + 4))};
    }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    QRectF chevronRect() const
    {
        // Centres the box vertically: in a 20 px header it starts at y = 4.
        const double y = (height() - kChevronBox) / 2;
        if (m_group->m_style.placement == TappableDisclosureGroupStyle::ChevronPlacement::Leading)
            return {0, y, kChevronBox, kChevronBox};
        return {width() - kChevronBox, y, kChevronBox, kChevronBox};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor chevron = palette().color(QPalette::WindowText);
        chevron.setAlphaF(0.6f);
        DisclosureChevron::paint(painter, chevronRect(), m_group->m_degrees, chevron, 1.8);
        const bool leading = m_group->m_style.placement == TappableDisclosureGroupStyle::ChevronPlacement::Leading;
        // The title gets the width left over by chevron and gap. At 200 px that is 180 px,
        // starting at x = 20 with a leading chevron and at 0 with a trailing one.
        const QRectF text = leading ? QRectF(kChevronBox + kGap, 0, width() - kChevronBox - kGap, height())
                                    : QRectF(0, 0, width() - kChevronBox - kGap, height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, this->text());
    }

private:
    DisclosureGroup *m_group;
};

DisclosureGroup::DisclosureGroup(const QString &label, QWidget *content, TappableDisclosureGroupStyle style,
                                 bool expanded, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_expanded(expanded)
    , m_degrees(expanded ? 90 : 0)
    , m_content(content)
{
    setObjectName(QStringLiteral("disclosureGroup"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new Header(label, this);
    layout->addWidget(m_header);
    layout->addWidget(content);
    // Comes after addWidget(), which makes the content a child of the group; shown without a
    // parent it would open as a window of its own.
    content->setVisible(expanded);
    m_turn.setDuration(350);
    m_turn.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_degrees = value.toDouble();
        m_header->update();
    });
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

QAbstractButton *DisclosureGroup::header() const
{
    return m_header;
}

QRectF DisclosureGroup::chevronRect() const
{
    return m_header->chevronRect();
}

// Setting the current value again does nothing, so a host may call this from its expandedChanged
// handler without a loop.
void DisclosureGroup::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_content->setVisible(expanded);
    const double target = expanded ? 90 : 0;
    m_turn.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_degrees = target;
        m_header->update();
    } else {
        // Continues from the present angle, so a quick second click turns the chevron back from
        // where it is.
        m_turn.setStartValue(m_degrees);
        m_turn.setEndValue(target);
        m_turn.start();
    }
    // Sent when the content is already switched but the chevron may still be turning.
    Q_EMIT expandedChanged(expanded);
}

} // namespace quil
