#include "CameraStation/Window/CameraSettingsPane.h"

#include "Settings/CameraSettingsSections.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/MorePrefSections.h"
#include "Settings/SettingsFormStyle.h"
#include "Settings/UploadsSettingsSections.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quil {

CameraSettingsPane::CameraSettingsPane(SettingsTab tab, UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_defaults(defaults)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("cameraSettingsPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll);
    buildForm();
}

void CameraSettingsPane::setTab(SettingsTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    buildForm();
}

QWidget *CameraSettingsPane::form() const
{
    return m_scroll->widget();
}

void CameraSettingsPane::buildForm()
{
    QWidget *form = nullptr;
    switch (m_tab) {
    case SettingsTab::pref:
        form = new CameraSettingsSections(m_defaults);
        break;
    case SettingsTab::morePref:
        form = new MorePrefSections(m_defaults);
        break;
    case SettingsTab::uploads:
        form = new UploadsSettingsSections(m_defaults);
        break;
    case SettingsTab::general:
        form = new GeneralSettingsSections(m_defaults);
        break;
    }
    // The old form goes with the call; a new one is built from the settings as they are now.
    delete m_scroll->takeWidget();
    // Dressed as in the Settings window: mini switches, the smaller font, no
    // choice changed by scrolling over it.
    SettingsFormStyle::apply(form);
    m_scroll->setWidget(form);
}

} // namespace quil
