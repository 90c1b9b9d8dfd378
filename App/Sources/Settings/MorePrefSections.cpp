#include "Settings/MorePrefSections.h"

#include "Jobs/RetentionSweeps.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"

#include <QuilPlatform/SettingsBinding.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

namespace {

// A folder shown read-only with a button that opens it in the file manager.
QWidget *locationRow(const QString &title, const QString &path, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(title, row));
    auto *line = new QHBoxLayout;
    auto *shown = new QLabel(path, row);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setForegroundRole(QPalette::PlaceholderText);
    shown->setToolTip(path);
    line->addWidget(shown, 1);
    auto *reveal = new QPushButton(QStringLiteral("Reveal"), row);
    QObject::connect(reveal, &QPushButton::clicked, row, [path] { revealInFinder(path, true); });
    line->addWidget(reveal);
    column->addLayout(line);
    return row;
}

} // namespace

MorePrefSections::MorePrefSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("morePrefSections"));
    auto *layout = new QVBoxLayout(this);

    auto *locations = new QGroupBox(QStringLiteral("Locations"), this);
    auto *locationRows = new QVBoxLayout(locations);
    locationRows->addWidget(locationRow(QStringLiteral("App working files"), AppPrefs::appSupportFolder(), locations));
    locationRows->addWidget(locationRow(QStringLiteral("Composed movies (today's daily folder)"), todayDayFolderURL(), locations));
    layout->addWidget(locations);

    auto *chapters = new QGroupBox(QStringLiteral("Lead-In / Lead-Out"), this);
    auto *chapterForm = new QFormLayout(chapters);
    const QString masterKey = QString::fromLatin1(AppPrefs::kMasterDvdFolderKey);
    auto *master = new QLineEdit(chapters);
    master->setObjectName(masterKey);
    SettingsBinding::bind(master, defaults, masterKey, AppPrefs::defaultFolderPath(masterKey));
    chapterForm->addRow(QStringLiteral("Master content folder (Chapter1/Chapter3)"), master);
    layout->addWidget(chapters);

    auto *pipeline = new QGroupBox(QStringLiteral("Processing Pipeline"), this);
    auto *pipelineForm = new QFormLayout(pipeline);
    auto *mode = new QComboBox(pipeline);
    mode->setObjectName(CameraStationSettings::pipelineMode.key());
    mode->addItem(QStringLiteral("Automatic (script when ffmpeg is installed)"), QStringLiteral("auto"));
    mode->addItem(QStringLiteral("Script (lumeWard.sh)"), QStringLiteral("script"));
    mode->addItem(QStringLiteral("Built-in engine"), QStringLiteral("avfoundation"));
    SettingsBinding::bind(mode, defaults, CameraStationSettings::pipelineMode);
    pipelineForm->addRow(QStringLiteral("Composing engine"), mode);
    layout->addWidget(pipeline);
    layout->addStretch();
}

} // namespace quil
