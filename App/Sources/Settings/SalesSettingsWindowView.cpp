/*
 * Builds a settings view that takes its tab from the stored defaults rather than from the picker.
 * Choosing a segment only writes the key; the store's change signal then updates the picker and,
 * if the tab differs, rebuilds the form, so a choice made here and a change made elsewhere take
 * the same path. The shown tab is kept apart from the stored one so that the two can be compared.
 */
#include "Settings/SalesSettingsWindowView.h"

#include "Settings/GeneralSettingsSections.h"
#include "Settings/SalesSettingsSections.h"
#include "Settings/SettingsFormStyle.h"
#include "Settings/UploadsSettingsSections.h"
#include "Common/SalesStationSettings.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/SettingsTabsToolbarItem.h>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quil {

SalesSettingsWindowView::SalesSettingsWindowView(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_picker(new SettingsTabsToolbarItem(
          SettingsTabsToolbarItem::Selection<Tab>{
              [this] { return tab(); },
              [this](const Tab &chosen) {
                  m_defaults.set(SalesStationSettings::lastSettingsTab.key(), rawValue(chosen));
              }},
          titledSettingsTabs(), this))
{
    setObjectName(QStringLiteral("salesSettingsWindowView"));
    m_picker->setObjectName(QStringLiteral("salesSettingsTabs"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Our windows have no tool bar centre: the picker sits centred in a top row of its own.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    top->addStretch();
    top->addWidget(m_picker);
    top->addStretch();
    column->addLayout(top);
    // The first form is built directly, before the change signal is connected; after that the
    // handler below decides when to rebuild.
    showForm();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key != SalesStationSettings::lastSettingsTab.key())
            return;
        m_picker->showSelection();
        // Skipping an unchanged tab keeps the live form with its scroll position: while Pref is
        // shown, a stored text that is no tab still reads as Pref and rebuilds nothing.
        if (tab() != m_shownTab)
            showForm();
    });
}

SalesSettingsWindowView::Tab SalesSettingsWindowView::tab() const
{
    return settingsTabFromRaw(SalesStationSettings::lastSettingsTab.read(m_defaults)).value_or(Tab::pref);
}

QWidget *SalesSettingsWindowView::form() const
{
    return m_scroll ? m_scroll->widget() : nullptr;
}

void SalesSettingsWindowView::showForm()
{
    m_shownTab = tab();
    QWidget *form = nullptr;
    switch (m_shownTab) {
    case Tab::pref:
        form = new SalesSettingsSections(m_defaults, SalesSettingsSections::Part::pref);
        break;
    case Tab::morePref:
        form = new SalesSettingsSections(m_defaults, SalesSettingsSections::Part::morePref);
        break;
    case Tab::uploads:
        form = new UploadsSettingsSections(m_defaults);
        break;
    case Tab::general:
        form = new GeneralSettingsSections(m_defaults);
        break;
    }
    // The old form goes; the new one is built from the settings as they are now.
    delete m_scroll;
    m_scroll = SettingsFormStyle::scrolling(form, this);
    // Deleting the old scroll area also took it out of the column, so the new one lands right
    // below the picker row; the stretch of 1 gives it the spare height.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_scroll, 1);
    m_scroll->show(); // a layout shows a newcomer to a shown view only later, if at all
}

} // namespace quil
