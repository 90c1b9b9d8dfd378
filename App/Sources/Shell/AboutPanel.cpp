/*
 * Builds a small dialog from the version details: icon, name, version line and credits, one below
 * the other. The texts are copied into labels during construction, so the version object need not
 * outlive it, and the two getters read them back from those labels.
 */
#include "Shell/AboutPanel.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/SystemImage.h>

#include <QLabel>
#include <QVBoxLayout>

namespace quil {

AboutPanel::AboutPanel(const AppVersionInfo &version, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutPanel"));
    setWindowTitle(QStringLiteral("About ") + version.appName);
    // Because closing deletes the panel, it must be created with new and not be used after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    // Sized to the text it holds, whatever its length; nothing to stretch.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(32, 20, 32, 20);
    layout->setSpacing(8);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(SystemImage::icon(QStringLiteral("film")).pixmap(64, 64));
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setTextFormat(Qt::RichText);
    // The label is read as rich text for the bold tags, so the name is escaped first: "A<B"
    // becomes "A&lt;B" and shows as written.
    name->setText(QStringLiteral("<b>") + version.appName.toHtmlEscaped() + QStringLiteral("</b>"));
    QFont larger = name->font();
    // The name is scaled from the label's own font, so a 10 point font gives 13 points.
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    name->setFont(larger);
    // Wide enough for the window manager to show the whole title beside its buttons.
    name->setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 120);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);

    m_version = new QLabel(QStringLiteral("Version ") + version.versionAndBuild(), this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_version, 0, Qt::AlignHCenter);

    m_credits = new QLabel(version.aboutPanelCredits(), this);
    m_credits->setObjectName(QStringLiteral("aboutCredits"));
    m_credits->setTextFormat(Qt::RichText);
    m_credits->setAlignment(Qt::AlignHCenter);
    m_credits->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_credits, 0, Qt::AlignHCenter);
}

QString AboutPanel::versionLine() const
{
    return m_version->text();
}

// Returns the credits as they were set, with any markup, not the plain text seen on screen.
QString AboutPanel::credits() const
{
    return m_credits->text();
}

} // namespace quil
