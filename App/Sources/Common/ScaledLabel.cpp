/*
 * Builds centred text labels and stacks a bold double-size title over a normal-size note in a
 * widget.
 */
#include "Common/ScaledLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quil {

QLabel *makeScaledLabel(const QString &text, QWidget *parent, qreal scale, bool bold)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // Scales the point size, so 10 points at 2.0 become 20. A font sized in pixels reports -1 here
    // and cannot be scaled this way.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout *addStationHeading(QWidget *view, const QString &title, const QString &note)
{
    // The view must not have a layout yet, since Qt refuses a second one.
    auto *layout = new QVBoxLayout(view);
    QLabel *titleLabel = makeScaledLabel(title, view, 2.0, true);
    titleLabel->setObjectName(QStringLiteral("stationTitle"));
    QLabel *noteLabel = makeScaledLabel(note, view, 1.0, false);
    noteLabel->setObjectName(QStringLiteral("stationNote"));
    // This stretch and the one after the note share the spare height equally, which keeps the pair
    // in the middle.
    layout->addStretch();
    layout->addWidget(titleLabel);
    layout->addWidget(noteLabel);
    layout->addStretch();
    return layout;
}

} // namespace quil
