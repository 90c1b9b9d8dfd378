#include "Settings/MorePrefSections.h"

#include "Jobs/RecordingJobs.h"
#include "Jobs/RetentionSweeps.h"
#include "Settings/ConvertNowButton.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/PipelineChoiceSection.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"


#include <QFormLayout>
#include <QuilUIKit/CollapsibleDescription.h>
#include <QHBoxLayout>
#include <QLabel>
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

    auto *locations = new SettingsSection(defaults, QStringLiteral("Locations"), {}, this);
    locations->form()->addRow(locationRow(QStringLiteral("App working files"), AppPrefs::appSupportFolder(), locations));
    locations->form()->addRow(locationRow(QStringLiteral("Composed movies (today's daily folder)"), todayDayFolderURL(), locations));
    layout->addWidget(locations);

    auto *chapters = new SettingsSection(defaults, QStringLiteral("Lead-In / Lead-Out"), {}, this);
    chapters->form()->addRow(new FolderPrefRow(defaults, QStringLiteral("Master content folder (Chapter1/Chapter3)"),
                                               QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), chapters));
    chapters->form()->addRow(SettingsCaption::folded(QStringLiteral(
        "intro.mp4 and outro.mp4 go at the top level of this folder. lumeWard.sh keeps its encoded copies here too, as "
        "hidden .intro and .outro files."), chapters));
    chapters->form()->addRow(new ConvertNowButton(defaults, [] { return RecordingJobs::shared().pendingJobCount() > 0; },
                                                  chapters));
    layout->addWidget(chapters);

    layout->addWidget(new PipelineChoiceSection(defaults, this));
    layout->addStretch();
}

} // namespace quil
