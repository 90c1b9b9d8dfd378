#include "Shell/MenuBarPanelSection.h"

#include "Shell/MenuBarPanel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quil {

MenuBarPanelSection::MenuBarPanelSection(const std::optional<QString> &title, QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (title) {
        m_title = new QLabel(title->toUpper(), this);
        m_title->setObjectName(QStringLiteral("menuBarPanelSectionTitle"));
        QFont font = m_title->font();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        font.setWeight(QFont::DemiBold);
        m_title->setFont(font);
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, MenuBarPanel::secondaryColor(palette));
        m_title->setPalette(palette);
        layout->addWidget(m_title);
    }
    content->setParent(this);
    layout->addWidget(content);
}

} // namespace quil
