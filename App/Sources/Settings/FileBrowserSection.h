#pragma once

#include "Settings/SettingsSection.h"

#include <QPointer>

class QPushButton;

namespace quil {

class FileBrowserRootView;

// The settings section "Files" with its one button "Browse App Folders…",
// which opens the app folder browser as a sheet over the settings window.
// Needs only the settings store of the form it is placed in. Main thread.
class FileBrowserSection : public SettingsSection {
    Q_OBJECT

public:
    explicit FileBrowserSection(UserDefaults &defaults, QWidget *parent = nullptr);

    QPushButton *browseButton() const { return m_browse; }
    // The open sheet, or null while none is shown.
    FileBrowserRootView *browser() const;
    bool showsBrowser() const;
    void openBrowser();

private:
    UserDefaults &m_defaults;
    QPushButton *m_browse;
    QPointer<FileBrowserRootView> m_browser;
};

} // namespace quil
