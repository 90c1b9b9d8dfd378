/*
 * A single-line heading label in 13-point demi-bold, inset 16 on the left; plain text format keeps
 * markup in a title from being interpreted.
 */
#include "QuilUIKit/SmallWindowTitle.h"

namespace quil {

SmallWindowTitle::SmallWindowTitle(const QString &title, QWidget *parent)
    : QLabel(title, parent)
{
    setObjectName(QStringLiteral("smallWindowTitle"));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont font = this->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setContentsMargins(16, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace quil
