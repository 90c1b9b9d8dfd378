/*
 * Lays out the tray panel once, then redraws its text from live state. The constructor connects
 * the camera signals and the settings store to refresh(), which sets the subtitle and either
 * rebuilds the grid of label and value pairs or switches to a busy placeholder. Showing the widget
 * runs panelAppeared(), which has the camera status look up the wanted names again; their change
 * signal leads back to refresh(). The buttons call the functions handed in as Actions, any of
 * which may be empty.
 */
#include "Shell/AppMenuBarContent.h"

#include "Common/CameraMenuLines.h"
#include "Common/CameraStatus.h"
#include "Shell/MenuBarPanel.h"
#include "Shell/MenuBarPanelOpenMonitor.h"
#include "Shell/MenuBarPanelSection.h"
#include "Common/StationNavigation.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/UserDefaults.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

namespace {

QWidget *gatheringInfo(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("gatheringInfo"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *spinner = new QProgressBar(box);
    // A range of 0 to 0 makes the bar show a busy animation instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    auto *text = new QLabel(QStringLiteral("Gathering info…"), box);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, MenuBarPanel::secondaryColor(palette));
    text->setPalette(palette);
    layout->addStretch();
    layout->addWidget(spinner);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

} // namespace

// Members initialise in header order, and m_grid is built on m_rows, so m_rows must stay declared
// ahead of it. m_forms is only set in the body, before the first refresh() uses it.
AppMenuBarContent::AppMenuBarContent(CameraStatus &camera, UserDefaults &defaults, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_defaults(defaults)
    , m_actions(std::move(actions))
    , m_panel(new MenuBarPanel(QStringLiteral("QuilVideo"), kWidth, this))
    , m_rows(new QWidget)
    , m_grid(new QGridLayout(m_rows))
{
    setObjectName(QStringLiteral("appMenuBarContent"));
    m_panel->setFootnote(AppVersionInfo::current().shortDescription());

    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(3);
    m_rows->setObjectName(QStringLiteral("cameraRows"));
    auto *forms = new QWidget;
    m_forms = new QStackedLayout(forms);
    // The order of these two calls fixes the page numbers refresh() selects by: 0 for the rows, 1
    // for the placeholder.
    m_forms->addWidget(m_rows);
    m_forms->addWidget(gatheringInfo(forms));
    m_panel->setContent(new MenuBarPanelSection(QStringLiteral("Camera"), forms));

    auto *open = new QPushButton(QStringLiteral("Open QuilVideo"), m_panel);
    open->setObjectName(QStringLiteral("openQuilVideoButton"));
    open->setDefault(true);
    auto *settings = new QPushButton(QStringLiteral("Settings…"), m_panel);
    settings->setObjectName(QStringLiteral("settingsButton"));
    auto *quit = new QPushButton(QStringLiteral("Quit"), m_panel);
    quit->setObjectName(QStringLiteral("quitButton"));
    m_panel->setActionSize(MenuBarPanel::ActionSize::small);
    m_panel->actionRow()->addWidget(open);
    m_panel->actionRow()->addWidget(settings);
    m_panel->actionRow()->addStretch();
    m_panel->actionRow()->addWidget(quit);

    // m_actions is read again after dismiss() returns, so dismiss() must not delete this widget on
    // the spot. The timer hangs on qApp and holds its own copy of the function, so it still fires
    // if the panel is destroyed in between.
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_actions.dismiss)
            m_actions.dismiss();
        // After the panel is gone, so the station window comes up as the active one.
        QTimer::singleShot(0, qApp, [openWindow = m_actions.openWindow] {
            // openWindow is the fallback, called only when showStationWindow() reports false.
            if (!StationNavigation::showStationWindow() && openWindow)
                openWindow();
        });
    });
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_actions.dismiss)
            m_actions.dismiss();
        QTimer::singleShot(0, qApp, [openSettingsWindow = m_actions.openSettingsWindow] {
            // An empty function is replaced by one that does nothing, so openSettings() gets
            // something it can call.
            StationNavigation::openSettings(openSettingsWindow ? openSettingsWindow : [] {});
        });
    });
    // Calls straight through: the panel is not dismissed first and nothing is deferred.
    connect(quit, &QPushButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    // The braced list compiles only while all these signals have the same signature; one with
    // other parameters needs its own connect().
    for (auto signal : {&CameraStatus::cameraNameChanged, &CameraStatus::isDisconnectedChanged,
                        &CameraStatus::micNameChanged, &CameraStatus::appliedSizeChanged,
                        &CameraStatus::appliedFrameRateChanged, &CameraStatus::isRecordingChanged,
                        &CameraStatus::wantedNamesChanged})
        connect(&m_camera, signal, this, &AppMenuBarContent::refresh);
    // refresh() takes no key, so a write of any setting redraws the panel.
    connect(&m_defaults, &UserDefaults::changed, this, &AppMenuBarContent::refresh);
    // Fills the panel for the first time, as no signal has arrived yet. It needs m_forms and the
    // grid in place.
    refresh();
}

void AppMenuBarContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    panelAppeared();
}

void AppMenuBarContent::panelAppeared()
{
    MenuBarPanelOpenMonitor::shared().noteMenuBarPanelAppeared();
    m_camera.refreshWantedNames(m_defaults);
}

void AppMenuBarContent::refresh()
{
    // Set ahead of the rows, so the subtitle is current even when the early return below leaves
    // the grid empty.
    const auto [subtitle, tint] = m_camera.headline();
    m_panel->setSubtitle(subtitle, tint);

    // Taking an item out of the layout leaves its label a visible child of m_rows, so the label is
    // deleted too, and before the item that leads to it. The remaining items move up, so index 0
    // is taken until none is left.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto rows = CameraMenuLines::rows(m_camera, m_defaults);
    // No value at all means the placeholder; a list that is merely empty still shows page 0,
    // without rows.
    if (!rows) {
        m_forms->setCurrentIndex(1);
        return;
    }
    const QColor secondary = MenuBarPanel::secondaryColor(palette());
    for (int i = 0; i < rows->size(); ++i) {
        const CameraMenuLines::Row &row = rows->at(i);
        auto *label = new QLabel(row.label, m_rows);
        label->setObjectName(QStringLiteral("rowLabel"));
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, secondary);
        label->setPalette(labelPalette);
        auto *value = new QLabel(row.value, m_rows);
        value->setObjectName(QStringLiteral("rowValue"));
        // The default format guesses whether text is markup; plain text shows a value containing
        // tags or angle brackets as it is.
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setProperty("isWarning", row.isWarning);
        if (row.isWarning) {
            QPalette valuePalette = value->palette();
            valuePalette.setColor(QPalette::WindowText, CameraStatus::orange());
            value->setPalette(valuePalette);
        }
        // At most two lines, never squeezed below its height.
        value->setMaximumHeight(value->fontMetrics().lineSpacing() * 2 + 2);
        // Minimum makes the size hint the floor, while the maximum set above is the cap: with a
        // line spacing of 16 pixels a value gets at most 34.
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // Top alignment keeps the label level with the first line of a value that wraps.
        m_grid->addWidget(label, i, 0, Qt::AlignRight | Qt::AlignTop);
        m_grid->addWidget(value, i, 1, Qt::AlignLeft | Qt::AlignTop);
    }
    m_grid->setColumnStretch(1, 1);
    m_forms->setCurrentIndex(0);
}

} // namespace quil
