/*
 * Fills a single layout slot with the settings content for the stored startup mode and swaps that
 * content when the mode changes. The constructor builds once and then listens to the defaults.
 * Each build records the mode it read in m_shownMode, which the change handler compares with the
 * stored value and the size hint uses to choose between its two sizes.
 */
#include "Settings/SettingsView.h"

#include "Settings/CameraSettingsSections.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/MorePrefSections.h"
#include "Settings/SalesSettingsWindowView.h"
#include "Settings/SettingsFormStyle.h"
#include "Settings/SettingsImportSection.h"
#include "Settings/SettingsSection.h"
#include "Common/AppMode.h"
#include "Common/GeneralSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

SettingsView::SettingsView(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(460, 420);
    m_layout->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // After the picker that wrote it has returned: it is part of what goes.
        if (key == GeneralSettings::startupMode.key())
            QTimer::singleShot(0, this, [this] {
                // Several writes before the event loop runs queue several calls: the first
                // rebuilds, and the others find the stored mode already shown and do nothing.
                if (GeneralSettings::startupMode.read(m_defaults) != m_shownMode)
                    build();
            });
    });
}

QSize SettingsView::sizeHint() const
{
    return m_shownMode == int(AppMode::salesStation) ? QSize(560, 640) : QSize(520, 620);
}

// Deletes the old content at once, which also takes it out of the layout, so the slot holds one
// widget at a time. Because of that delete, a rebuild must not run inside a signal from a control
// in the content. On the first call m_content is null and the delete does nothing.
void SettingsView::build()
{
    m_shownMode = GeneralSettings::startupMode.read(m_defaults);
    delete m_content;
    if (m_shownMode == int(AppMode::salesStation)) {
        m_content = new SalesSettingsWindowView(m_defaults, this);
    } else {
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("settingsColumn"));
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(GeneralSettingsSections::stationModeSection(m_defaults, column));
        layout->addWidget(GeneralSettingsSections::appearanceSection(m_defaults, column));
        layout->addWidget(new SettingsImportSection(m_defaults, column));
        if (m_shownMode == int(AppMode::cameraStation)) {
            for (QWidget *form : {static_cast<QWidget *>(new CameraSettingsSections(m_defaults, column)),
                                  static_cast<QWidget *>(new MorePrefSections(m_defaults, column))}) {
                // In line with the sections around them, not set in by a margin of their own.
                form->layout()->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(form);
            }
        }
        for (SettingsSection *section : GeneralSettingsSections::aboutDiagnosticsSections(m_defaults, column))
            layout->addWidget(section);
        layout->addStretch();
        m_content = SettingsFormStyle::scrolling(column, this);
    }
    m_layout->addWidget(m_content);
    m_content->show(); // a layout shows a newcomer only later, after the old content has gone
    updateGeometry();
}

} // namespace quil
