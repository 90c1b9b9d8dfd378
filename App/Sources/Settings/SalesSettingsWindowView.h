#pragma once

#include "Settings/SettingsTab.h"

#include <QWidget>

class QScrollArea;

namespace quil {

class SettingsTabsToolbarItem;
class UserDefaults;

// The Sales Station's tabbed settings: the tab picker centred in the top row
// ("Pref", "More Pref", "Uploads", "General") and the form of the chosen tab
// below it. The tab is remembered under "uiSalesLastSettingsTab" as its raw
// value; a stored text that is no tab opens "Pref". Choosing a segment stores
// the tab at once and swaps the form; a change of the stored tab made
// elsewhere is followed too. Main thread; `defaults` must outlive the view.
class SalesSettingsWindowView : public QWidget {
    Q_OBJECT
public:
    using Tab = SettingsTab;

    explicit SalesSettingsWindowView(UserDefaults &defaults, QWidget *parent = nullptr);

    // The remembered tab, read from the settings.
    Tab tab() const;
    // The tab whose form is shown.
    Tab shownTab() const { return m_shownTab; }
    SettingsTabsToolbarItem *picker() const { return m_picker; }
    // The form now shown.
    QWidget *form() const;

    QSize sizeHint() const override { return {560, 640}; }

private:
    void showForm();

    UserDefaults &m_defaults;
    SettingsTabsToolbarItem *m_picker;
    QScrollArea *m_scroll = nullptr;
    Tab m_shownTab = Tab::pref;
};

} // namespace quil
