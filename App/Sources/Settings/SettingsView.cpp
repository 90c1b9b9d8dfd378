#include "Settings/SettingsView.h"

#include "Settings/GeneralSettingsSections.h"

#include <QuilPlatform/WheelNeedsFocus.h>

#include <QTabWidget>
#include <QVBoxLayout>

namespace quil {

SettingsView::SettingsView(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(520, 420);
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    tabs->addTab(new GeneralSettingsSections(defaults, tabs), QStringLiteral("General"));
    layout->addWidget(tabs);
    // Scrolling the page over a choice must not change it.
    WheelNeedsFocus::install(tabs);
}

} // namespace quil
