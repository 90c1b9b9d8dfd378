/*
 * A word-wrapped label at 85% of the usual font size that shows its text as plain text, so markup
 * in a message appears literally.
 */
#include "QuilRQ7UploadUIKit/RQ7Caption.h"

namespace quil {

RQ7Caption::RQ7Caption(const QString &text, QWidget *parent, RQ7Tint tint)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    setTint(tint);
}

void RQ7Caption::setTint(RQ7Tint tint)
{
    setStyleSheet(QStringLiteral("color: %1").arg(styleColour(tint)));
}

} // namespace quil
