/*
 * Builds one column of settings sections and keeps no state of its own. Rows that edit a setting
 * are given the store, and the folder row its key as well, so they work without help from this
 * class. The caption and the path of today's folder are worked out once, during construction, and
 * stay as they are until the widget is built anew.
 */
#include "Settings/MorePrefSections.h"

#include "Jobs/RecordingJobs.h"
#include "Jobs/RetentionSweeps.h"
#include "Settings/AppWorkingFilesRow.h"
#include "Settings/ConvertNowButton.h"
#include "Settings/FileBrowserSection.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/LocationRow.h"
#include "Settings/PipelineChoiceSection.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"
#include "Common/PipelineProvider.h"

#include <QuilUIKit/CollapsibleDescription.h>

#include <QFormLayout>
#include <QVBoxLayout>

namespace quil {

QString MorePrefSections::chaptersCaption()
{
    // Passes Create::No, since the caption needs only the path and not the folder itself.
    const QString working = AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kRecordingFolderName), AppPrefs::Create::No);
    // One arg() call fills in all three texts, so a "%1" within the path isn't taken for a
    // placeholder.
    return QStringLiteral("%1 (the lead-in) and %2 (the lead-out), as .mov or .mp4, go at the top level of this folder. "
                          "lumeWard.sh keeps its encoded copies as hidden .intro-… and .outro-… files beside the movies "
                          "it composes, in %3.")
        .arg(QLatin1String(PipelineProvider::kLeadInName), QLatin1String(PipelineProvider::kLeadOutName), working);
}

MorePrefSections::MorePrefSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("morePrefSections"));
    auto *layout = new QVBoxLayout(this);

    auto *locations = new SettingsSection(defaults, QStringLiteral("Locations"), {}, this);
    locations->form()->addRow(new AppWorkingFilesRow(locations));
    // Worked out when the form is built; no timer moves it on at the day's start.
    locations->form()->addRow(new LocationRow(QStringLiteral("Composed movies (today's daily folder)"),
                                              todayDayFolderURL(defaults), locations));
    layout->addWidget(locations);

    auto *chapters = new SettingsSection(defaults, QStringLiteral("Lead-In / Lead-Out"), {}, this);
    chapters->form()->addRow(new FolderPrefRow(defaults, QStringLiteral("Master content folder (Chapter1/Chapter3)"),
                                               QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), chapters));
    chapters->form()->addRow(SettingsCaption::folded(chaptersCaption(), chapters));
    // The button gets a function and not a number, so the count of pending jobs is read at the
    // time of the call and not when the form is built.
    chapters->form()->addRow(new ConvertNowButton(defaults, [] { return RecordingJobs::shared().pendingJobCount() > 0; },
                                                  chapters));
    layout->addWidget(chapters);

    layout->addWidget(new PipelineChoiceSection(defaults, this));
    layout->addWidget(new FileBrowserSection(defaults, this));
    // Takes up the spare height, which keeps the sections together at the top.
    layout->addStretch();
}

} // namespace quil
