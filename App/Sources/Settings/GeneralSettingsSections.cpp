/*
 * Builds the general settings page from sections that can also be used one by one. The static
 * builders create each section with its controls, and the constructor stacks them with the import
 * section between appearance and about. Picker values travel through SettingsBinding, which ties a
 * combo box to a key in the shared defaults; the appearance picker has a second step that applies
 * the look after a change. The class keeps no state of its own, so the builders need no instance.
 */
#include "Settings/GeneralSettingsSections.h"

#include "Settings/DockIconRows.h"
#include "Settings/LogViewerSheet.h"
#include "Settings/SettingsImportSection.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"
#include "Common/EndEditingOnBackgroundClick.h"
#include "Common/NoInitialTextFocus.h"
#include "Common/GeneralSettings.h"

#include <QuilBuildInfoKit/BuildInfoRow.h>
#include <QuilCore/AppVersionInfo.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/Workspace.h>

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

const QList<std::pair<QString, QString>> &GeneralSettingsSections::appearanceChoices()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The first text of each pair is what gets stored: renaming one would leave values
    // already stored without an entry.
    static const QList<std::pair<QString, QString>> choices{
        {QStringLiteral("system"), QStringLiteral("System")},
        {QStringLiteral("light"), QStringLiteral("Light")},
        {QStringLiteral("dark"), QStringLiteral("Dark")},
    };
    return choices;
}

GeneralSettingsSections::GeneralSettingsSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("generalSettingsSections"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(stationModeSection(defaults, this));
    layout->addWidget(appearanceSection(defaults, this));
    layout->addWidget(new SettingsImportSection(defaults, this));
    for (SettingsSection *section : aboutDiagnosticsSections(defaults, this))
        layout->addWidget(section);
    // The stretch takes the spare height, which keeps the sections together at the top.
    layout->addStretch();
    new NoInitialTextFocus(this);
    new EndEditingOnBackgroundClick(this);
}

SettingsSection *GeneralSettingsSections::stationModeSection(UserDefaults &defaults, QWidget *parent)
{
    auto *section = new SettingsSection(defaults, QStringLiteral("Station Mode"), {}, parent);
    auto *mode = new QComboBox(section);
    mode->setObjectName(QStringLiteral("startupModePicker"));
    // Any number that is no station (the factory value too) marks no entry; it opens the mode picker at start.
    SettingsBinding::bindPicker(mode, defaults, GeneralSettings::startupMode,
                                {{int(AppMode::cameraStation), QStringLiteral("Camera Station")},
                                 {int(AppMode::salesStation), QStringLiteral("Sales Station")}});
    // Icons go by index, so these calls must follow bindPicker() and match the order of its list:
    // 0 is the camera station, 1 the sales station. setItemIcon() does nothing for an index that
    // does not exist.
    mode->setItemIcon(0, QIcon::fromTheme(QStringLiteral("camera-video")));
    mode->setItemIcon(1, QIcon::fromTheme(QStringLiteral("emblem-money")));
    section->form()->addRow(QStringLiteral("Mode"), mode);
    return section;
}

SettingsSection *GeneralSettingsSections::appearanceSection(UserDefaults &defaults, QWidget *parent)
{
    auto *section = new SettingsSection(defaults, QStringLiteral("Appearance, Menu Bar & Dock"), {}, parent);
    QFormLayout *form = section->form();
    auto *appearance = new QComboBox(section);
    appearance->setObjectName(QStringLiteral("prefAppearance"));
    // The fallback "system" has to be one of the stored values in appearanceChoices(), or the
    // picker would have no entry for it.
    const SettingKey<QString> stored{"prefAppearance", QStringLiteral("system"),
                                     [](const UserDefaults &d, const QString &key, const QString &fallback) {
                                         return d.stringValue(key, fallback);
                                     }};
    SettingsBinding::bindPicker(appearance, defaults, stored, appearanceChoices());
    // Applied on a change only: at start the shell has applied the stored look already.
    SettingsBinding::onChange(appearance, defaults, stored.key(), [&defaults] { AppPrefs::applyAppearance(defaults); });
    form->addRow(QStringLiteral("Appearance"), appearance);

    // Added without a label, so the rows span both columns of the form.
    form->addRow(new DockIconRows(defaults, section));
    return section;
}

QList<SettingsSection *> GeneralSettingsSections::aboutDiagnosticsSections(UserDefaults &defaults, QWidget *parent)
{
    auto *about = new SettingsSection(defaults, QStringLiteral("About"), {}, parent);
    auto *lines = new QWidget(about);
    auto *column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Each line gets its own label, so a mouse selection stays within one line.
    for (const QString &line : AppVersionInfo::current().detailLines()) {
        auto *label = new QLabel(line, lines);
        label->setAlignment(Qt::AlignRight);
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    about->form()->addRow(QStringLiteral("Version"), lines);
    // Hidden by itself when the build embeds no signing profile.
    about->form()->addRow(new BuildInfoRow(about));

    auto *diagnostics = new SettingsSection(defaults, QStringLiteral("Diagnostics"), {}, parent);
    auto *view = new QPushButton(QStringLiteral("View Log…"), diagnostics);
    view->setObjectName(QStringLiteral("viewLog"));
    // The section is the context object of the connection: when it is destroyed the connection
    // goes too, so the captured pointer is not used afterwards.
    QObject::connect(view, &QPushButton::clicked, diagnostics, [diagnostics] { LogViewerSheet::open(diagnostics); });
    auto *reveal = new QPushButton(QStringLiteral("Reveal Log Folder"), diagnostics);
    reveal->setObjectName(QStringLiteral("revealLogFolder"));
    QObject::connect(reveal, &QPushButton::clicked, diagnostics, [] {
        // The folder is looked up and made at the click, not when the section is built, so merely
        // showing the settings creates nothing on disk.
        const QString folder = Log::logsFolder(QStringLiteral("Quil"));
        QDir().mkpath(folder); // shown even when it had to be made
        Workspace::revealFiles({folder});
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(view);
    buttons->addWidget(reveal);
    buttons->addStretch();
    // The button layout has no parent until the form takes it over here.
    diagnostics->form()->addRow(buttons);
    // The constructor adds the sections in list order, so this order is the one on screen.
    return {about, diagnostics};
}

} // namespace quil
