/*
 * Builds the bar once with the items for both of its states, then switches between them by
 * visibility alone. The constructor adds the items in their left-to-right order, and
 * setSettingsShown() swaps the tabs and Done for the placeholder and Settings. A press only runs a
 * callback from m_actions and leaves the bar as it is, so the owner has to call setSettingsShown()
 * to make the change visible. The upload icon and the network light stand outside that switch: one
 * follows its own signal, the other a stored setting.
 */
#include "CameraStation/Window/StationToolbar.h"

#include "Common/NetworkStatusLight.h"
#include "Uploads/UploadStatusIcon.h"
#include "Common/UploadSettings.h"

#include <QuilNetKit/NetworkStatus.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>

#include <QLabel>
#include <QToolButton>

namespace quil {

namespace {

// Expands sideways only. The bar holds one on each side of the tabs, so the free width is shared
// between them and the trailing items are pushed to the end.
QWidget *spacer(QWidget *parent)
{
    auto *space = new QWidget(parent);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

} // namespace

// Any callback in `actions` may be empty; each is tested before it is called. `defaults` is kept
// by reference in the connection below, not copied.
StationToolbar::StationToolbar(int generation, UserDefaults &defaults, Actions actions, QWidget *parent)
    : QToolBar(parent)
    , m_generation(generation)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("stationToolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // A main window's own menu of bars lists this action; hidden, it offers no way to switch the
    // bar off.
    toggleViewAction()->setVisible(false);

    m_title = new QLabel(QStringLiteral("Quil-Video"), this);
    m_title->setObjectName(QStringLiteral("stationTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSize(13);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setContentsMargins(16, 0, 0, 0);
    addWidget(m_title);
    addWidget(spacer(this));

    m_tabs = new CameraSettingsTabs(this);
    // A widget in a QToolBar is shown and hidden through the action addWidget() returns, not
    // through the widget, so the action is kept as well.
    m_tabsItem = addWidget(m_tabs);
    connect(m_tabs, &CameraSettingsTabs::tabChosen, this, [this](SettingsTab tab) {
        if (m_actions.chooseTab)
            m_actions.chooseTab(tab);
    });
    // Keeps the middle of the bar while the tabs are away.
    auto *placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("toolbarPlaceholder"));
    placeholder->setFixedSize(1, 1);
    m_placeholderItem = addWidget(placeholder);
    addWidget(spacer(this));

    m_uploadIcon = new UploadStatusIcon(20, [this] {
        if (m_actions.openUploads)
            m_actions.openUploads();
    }, defaults, this);
    QAction *uploadItem = addWidget(m_uploadIcon);
    // Sets the starting state; the connection below carries later changes.
    uploadItem->setVisible(m_uploadIcon->isShown());
    connect(m_uploadIcon, &UploadStatusIcon::shownChanged, uploadItem, &QAction::setVisible);

    auto *light = new NetworkStatusLight(NetworkStatus::shared(), 20, this);
    m_networkLightItem = addWidget(light);
    m_networkLightItem->setVisible(UploadSettings::uploadIsRunning.read(defaults));
    // The signal names whichever setting changed, so other keys are skipped and the value is read
    // afresh.
    connect(&defaults, &UserDefaults::changed, this, [this, &defaults](const QString &key) {
        if (key == UploadSettings::uploadIsRunning.key())
            m_networkLightItem->setVisible(UploadSettings::uploadIsRunning.read(defaults));
    });

    m_settings = new QToolButton(this);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    m_settings->setIcon(SystemImage::icon(QStringLiteral("gearshape")));
    m_settings->setText(QStringLiteral("Settings"));
    m_settings->setToolTip(QStringLiteral("Settings"));
    m_settings->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_settings->setAutoRaise(true);
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_actions.setShowingSettings)
            m_actions.setShowingSettings(true);
    });
    m_settingsItem = addWidget(m_settings);

    m_done = new QToolButton(this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setText(QStringLiteral("Done"));
    m_done->setToolTip(QStringLiteral("Back to Record Video"));
    m_done->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_done->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_done, &QToolButton::clicked, this, [this] {
        if (m_actions.setShowingSettings)
            m_actions.setShowingSettings(false);
    });
    m_doneItem = addWidget(m_done);

    // Has to come last: it uses the title, the tabs and the four items created above.
    setSettingsShown(false, SettingsTab::pref);
}

void StationToolbar::setSettingsShown(bool shown, SettingsTab tab)
{
    m_title->setText(shown ? QStringLiteral("Settings") : QStringLiteral("Quil-Video"));
    // Set even while the tabs are hidden, so they already stand on `tab` when they appear.
    m_tabs->setSelection(tab);
    m_tabsItem->setVisible(shown);
    m_placeholderItem->setVisible(!shown);
    m_settingsItem->setVisible(!shown);
    // Hidden, the button's Escape shortcut is off too.
    m_doneItem->setVisible(shown);
}

} // namespace quil
