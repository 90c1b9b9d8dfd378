/*
 * Lays out the menu bar, Dock and login toggles with their captions. The Dock toggle depends on
 * two settings, so a change to either runs `refresh`, which sets its tick, its enabled state and
 * its caption together. A click on it writes the setting and relies on that same path to redraw.
 */
#include "Settings/DockIconRows.h"

#include "Settings/SettingsCaption.h"
#include "Settings/ShowMenuBarToggle.h"

#include "Common/GeneralSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/LoginItemToggle.h>

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quil {

DockIconRows::DockIconRows(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("dockIconRows"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ShowMenuBarToggle(defaults, this));
    auto *menuCaption = SettingsCaption::label(menuBarCaption(), this);
    menuCaption->setObjectName(QStringLiteral("menuBarCaption"));
    column->addWidget(menuCaption);

    m_dock = new QCheckBox(QStringLiteral("Show in Dock"), this);
    m_dock->setObjectName(QStringLiteral("showDockIconToggle"));
    // Only a click is a choice: what the toggle shows while the menus are hidden is never stored.
    connect(m_dock, &QCheckBox::clicked, this,
            [this](bool checked) { m_defaults.set(GeneralSettings::showDockIcon.key(), checked); });
    column->addWidget(m_dock);
    // Starts empty; `refresh` chooses the text at the end of this setup and after each change.
    m_dockCaption = SettingsCaption::label(QString(), this);
    m_dockCaption->setObjectName(QStringLiteral("dockCaption"));
    column->addWidget(m_dockCaption);
    // The menu bar key is watched as well because it decides whether the Dock toggle can be used
    // and which caption it has.
    for (const QString &key : {GeneralSettings::showMenuBar.key(), GeneralSettings::showDockIcon.key()})
        SettingsBinding::onChange(this, defaults, key, [this] { refresh(); });
    refresh();

    // The toggle reports through this callback, which sends its messages to the log under
    // "loginItem".
    column->addWidget(new LoginItemToggle(QStringLiteral("Launch at Login"), [](const QString &message) {
        Log::shared().info("loginItem", message);
    }, this));
    column->addWidget(SettingsCaption::label(QStringLiteral(
        "Opens QuilVideo when this computer starts up or you log in — for station computers that restart "
        "unattended."), this));
}

QString DockIconRows::menuBarCaption()
{
    return QStringLiteral(
        "Unticked hides QuilVideo's menus and its tray icon (and the camera status it shows) until you tick this "
        "again; nothing brings them back on its own. Ctrl+, opens Settings either way. Quit with Ctrl+Q or the ✕ "
        "at the window's top left, or with File ▸ Quit QuilVideo and the tray icon while they are shown.");
}

// With the menus shown, the text explains what unticking does; with them hidden, it explains why
// the toggle is disabled.
QString DockIconRows::dockCaption(bool menuBarShown)
{
    if (menuBarShown)
        return QStringLiteral("Off: QuilVideo lives in the tray only (film icon) — its windows leave the task bar "
                              "and the window switcher; Open, Settings and Quit are in the tray icon's menu.");
    return QStringLiteral("Hiding the menus and tray icon needs the task bar — QuilVideo stays in the task bar and "
                          "the window switcher.");
}

void DockIconRows::refresh()
{
    const bool menuBarShown = GeneralSettings::showMenuBar.read(m_defaults);
    // The tick shows whether the app is in the task bar now, which may differ from the stored
    // choice. `setChecked` does not emit `clicked`, so drawing it here neither overwrites that
    // choice nor starts another refresh.
    m_dock->setChecked(GeneralSettings::showsInTaskbar(m_defaults));
    // Disabled while the menus are hidden, so no click can then change the stored Dock choice.
    m_dock->setEnabled(menuBarShown);
    m_dockCaption->setText(dockCaption(menuBarShown));
}

} // namespace quil
