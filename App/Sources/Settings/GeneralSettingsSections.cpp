#include "Settings/GeneralSettingsSections.h"

#include "Settings/ShowMenuBarToggle.h"
#include "Common/EndEditingOnBackgroundClick.h"
#include "Common/NoInitialTextFocus.h"
#include "Common/GeneralSettings.h"

#include <QuilLog/Log.h>
#include <QuilLog/RotatingFileLogSink.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilUIKit/LoginItemToggle.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quil {

GeneralSettingsSections::GeneralSettingsSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("generalSettingsSections"));
    auto *layout = new QVBoxLayout(this);

    auto *station = new QGroupBox(QStringLiteral("Station"), this);
    auto *stationForm = new QFormLayout(station);
    auto *mode = new QComboBox(station);
    mode->setObjectName(QStringLiteral("startupModePicker"));
    mode->addItem(QStringLiteral("Camera Station"), 1);
    mode->addItem(QStringLiteral("Sales Station"), 2);
    mode->addItem(QStringLiteral("Ask at start (mode picker)"), GeneralSettings::kNoStation);
    SettingsBinding::bind(mode, defaults, GeneralSettings::startupMode);
    stationForm->addRow(QStringLiteral("This install runs as"), mode);
    stationForm->addRow(new LoginItemToggle(QStringLiteral("Launch at Login"), [](const QString &message) {
        Log::shared().info("loginItem", message);
    }, station));
    layout->addWidget(station);

    // "&&": a group title shows its "&" (a single one marks a shortcut letter).
    auto *appearance = new QGroupBox(QStringLiteral("Appearance, Menu Bar && Dock"), this);
    auto *appearanceLayout = new QVBoxLayout(appearance);
    appearanceLayout->addWidget(new ShowMenuBarToggle(defaults, appearance));
    layout->addWidget(appearance);

    auto *about = new QGroupBox(QStringLiteral("About && Log"), this);
    auto *aboutForm = new QFormLayout(about);
    const auto sink = Log::shared().fileSink();
    auto *logFile = new QLabel(sink ? sink->currentFilePath() : QStringLiteral("(not written to a file)"), about);
    logFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    aboutForm->addRow(QStringLiteral("Log file"), logFile);
    if (const auto error = Log::shared().fileLoggingError())
        aboutForm->addRow(QStringLiteral("Log problem"), new QLabel(*error, about));
    layout->addWidget(about);
    layout->addStretch();
    new NoInitialTextFocus(this);
    new EndEditingOnBackgroundClick(this);
}

} // namespace quil
