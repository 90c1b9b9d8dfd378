#include "Settings/FolderPathLabel.h"

#include "Settings/SettingsCaption.h"

#include <QPalette>

#include <algorithm>

namespace quil {

FolderPathLabel::FolderPathLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("path"));
    SettingsCaption::style(this);
    // The caption style draws with the placeholder role; the path is drawn in
    // its own colour, which turns red while the folder is missing.
    setForegroundRole(QPalette::WindowText);
    setMinimumWidth(40);
    // The label takes the width its row gives it; the text is elided to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FolderPathLabel::showPath(const QString &text, bool missing)
{
    m_text = text;
    m_missing = missing;
    setToolTip(text);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, missing ? QColor(Qt::red) : colours.color(QPalette::PlaceholderText));
    setPalette(colours);
    elide();
}

void FolderPathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void FolderPathLabel::elide()
{
    setText(fontMetrics().elidedText(m_text, Qt::ElideMiddle, std::max(40, width())));
}

} // namespace quil
