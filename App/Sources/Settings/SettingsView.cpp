#include "Settings/SettingsView.h"

#include "Settings/CameraSettingsSections.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/MorePrefSections.h"
#include "Settings/SalesSettingsSections.h"
#include "Settings/SettingsSection.h"
#include "Settings/UploadsSettingsSections.h"
#include "Common/AppMode.h"
#include "Common/GeneralSettings.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/WheelNeedsFocus.h>

#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

namespace {

QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The column takes the page's width: rows wrap and elide, nothing scrolls sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    area->setWidget(content);
    return area;
}

} // namespace

SettingsView::SettingsView(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(520, 420);
    m_layout->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // After the picker that wrote it has returned: it is part of what goes.
        if (key == GeneralSettings::startupMode.key())
            QTimer::singleShot(0, this, [this] {
                if (GeneralSettings::startupMode.read(m_defaults) != m_shownMode)
                    build();
            });
    });
}

void SettingsView::build()
{
    m_shownMode = GeneralSettings::startupMode.read(m_defaults);
    delete m_content;
    if (m_shownMode == int(AppMode::salesStation)) {
        auto *tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("settingsTabs"));
        tabs->addTab(scrolling(new GeneralSettingsSections(m_defaults), tabs), QStringLiteral("General"));
        tabs->addTab(scrolling(new SalesSettingsSections(m_defaults), tabs), QStringLiteral("Sales"));
        tabs->addTab(scrolling(new UploadsSettingsSections(m_defaults), tabs), QStringLiteral("Uploads"));
        m_content = tabs;
    } else {
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("settingsColumn"));
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(GeneralSettingsSections::stationModeSection(m_defaults, column));
        layout->addWidget(GeneralSettingsSections::appearanceSection(m_defaults, column));
        if (m_shownMode == int(AppMode::cameraStation)) {
            layout->addWidget(new CameraSettingsSections(m_defaults, column));
            layout->addWidget(new MorePrefSections(m_defaults, column));
        }
        for (SettingsSection *section : GeneralSettingsSections::aboutDiagnosticsSections(m_defaults, column))
            layout->addWidget(section);
        layout->addStretch();
        m_content = scrolling(column, this);
    }
    m_layout->addWidget(m_content);
    m_content->show(); // a layout shows a newcomer only later, after the old content has gone
    // Scrolling the page over a choice must not change it.
    WheelNeedsFocus::install(m_content);
}

} // namespace quil
