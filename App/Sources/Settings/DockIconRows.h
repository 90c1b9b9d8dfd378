#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace quil {

class UserDefaults;

// The menu bar, task bar and login rows of the general settings: "Show
// MenuBar" with its caption, "Show in Dock" with the caption for the current
// menu-bar choice, and "Launch at Login" with its caption. "Show in Dock"
// reads as on while the menus are hidden (the task bar entry is then the only
// way back, so the toggle is disabled) and writes only its own key; the shell
// applies both keys to the running application on every change. Main thread;
// `defaults` must outlive the rows.
class DockIconRows : public QWidget {
    Q_OBJECT
public:
    explicit DockIconRows(UserDefaults &defaults, QWidget *parent = nullptr);

    static QString menuBarCaption();
    // The caption under "Show in Dock" for the menus shown or hidden.
    static QString dockCaption(bool menuBarShown);

    QCheckBox *dockToggle() const { return m_dock; }
    QLabel *dockCaptionLabel() const { return m_dockCaption; }

private:
    void refresh();

    UserDefaults &m_defaults;
    QCheckBox *m_dock;
    QLabel *m_dockCaption;
};

} // namespace quil
