#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

namespace quil {

class SettingsSection;
class UserDefaults;

// The settings every install has: the station this install runs as, the
// appearance, the menu bar and tray icon, launch at login, the version and the
// log. Each row writes its setting at once; the appearance is applied to the
// running application on a change (never when the section is first shown).
// Main thread; `defaults` must outlive the sections.
class GeneralSettingsSections : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);

    // The appearance entries in picker order: stored value, label.
    static const QList<std::pair<QString, QString>> &appearanceChoices();

    // The parts, for windows that place them around their own sections.
    static SettingsSection *stationModeSection(UserDefaults &defaults, QWidget *parent);
    static SettingsSection *appearanceSection(UserDefaults &defaults, QWidget *parent);
    static QList<SettingsSection *> aboutDiagnosticsSections(UserDefaults &defaults, QWidget *parent);
};

} // namespace quil
