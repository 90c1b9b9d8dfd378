#include "CameraStation/Window/CameraSettingsTabs.h"

#include <QuilPlatform/RawValueChoice.h>

#include <QSignalBlocker>

namespace quil {

QList<CameraSettingsTabs::SettingsTab> CameraSettingsTabs::allTabs()
{
    return {SettingsTab::pref, SettingsTab::morePref, SettingsTab::uploads, SettingsTab::general};
}

QString CameraSettingsTabs::rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::pref:
        return QStringLiteral("pref");
    case SettingsTab::morePref:
        return QStringLiteral("morePref");
    case SettingsTab::uploads:
        return QStringLiteral("uploads");
    case SettingsTab::general:
        return QStringLiteral("general");
    }
    return {};
}

QString CameraSettingsTabs::title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::pref:
        return QStringLiteral("Pref");
    case SettingsTab::morePref:
        return QStringLiteral("More Pref");
    case SettingsTab::uploads:
        return QStringLiteral("Uploads");
    case SettingsTab::general:
        return QStringLiteral("General");
    }
    return {};
}

std::optional<CameraSettingsTabs::SettingsTab> CameraSettingsTabs::tabFromRaw(const QString &raw)
{
    return choiceFromRawValue(allTabs(), raw, [](SettingsTab tab) { return rawValue(tab); });
}

CameraSettingsTabs::CameraSettingsTabs(QWidget *parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("cameraSettingsTabs"));
    setDrawBase(false);
    setExpanding(false);
    setDocumentMode(true);
    for (SettingsTab tab : allTabs())
        addTab(title(tab));
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < allTabs().size())
            Q_EMIT tabChosen(allTabs().at(index));
    });
}

CameraSettingsTabs::SettingsTab CameraSettingsTabs::selection() const
{
    const int index = currentIndex();
    return index >= 0 && index < allTabs().size() ? allTabs().at(index) : SettingsTab::pref;
}

void CameraSettingsTabs::setSelection(SettingsTab tab)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(int(allTabs().indexOf(tab)));
}

} // namespace quil
