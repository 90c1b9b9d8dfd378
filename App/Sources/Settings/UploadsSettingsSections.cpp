/*
 * Stacks the account, folders, add-files, queue and advanced upload sections in one column, all
 * working on the same station. The shorter constructor only picks the application's shared station
 * and a default credential store, then hands over to the longer one, which does the building.
 */
#include "Settings/UploadsSettingsSections.h"

#include "Settings/CollapsibleUploadSection.h"
#include "Settings/DoneUploadRetentionRows.h"
#include "Settings/KeyPasswordRow.h"
#include "Uploads/UploadsController.h"

#include <QuilRQ7UploadUIKit/RQ7SectionWrapper.h>
#include <QuilRQ7UploadUIKit/RQ7UploadAccountSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadAddFilesSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadAdvancedSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadFoldersSection.h>
#include <QuilRQ7UploadUIKit/RQ7UploadQueueSection.h>

#include <QVBoxLayout>

namespace quil {

UploadsSettingsSections::UploadsSettingsSections(UserDefaults &defaults, QWidget *parent)
    : UploadsSettingsSections(defaults, UploadsController::shared().station(), CredentialStore(), parent)
{
}

UploadsSettingsSections::UploadsSettingsSections(UserDefaults &defaults, RQ7UploadStation &station,
                                                 CredentialStore credentials, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadsSettingsSections"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new RQ7UploadAccountSection(station, RQ7UploadAccountSection::RunningToggle::Shown, this));
    // The retention rows need both the settings and the station, so they are made here and handed
    // to the folders section as its extra content.
    layout->addWidget(new RQ7UploadFoldersSection(station, new DoneUploadRetentionRows(defaults, station), this));
    layout->addWidget(new RQ7UploadAddFilesSection(station, this));
    // The application's station keeps no done index: titled, no accounts, no fill mode.
    RQ7UploadQueueSection::Options queue;
    queue.showsAccount = false;
    queue.showsTitle = true;
    layout->addWidget(new RQ7UploadQueueSection(station, queue, Clock::system(), this));
    // The password row is the last user of the credential store, so the store is moved into it;
    // nothing below may use credentials.
    layout->addWidget(
        new RQ7UploadAdvancedSection(station, new KeyPasswordRow(defaults, station, std::move(credentials)), this));
    // Spare height goes below the last section, so the sections stay together at the top.
    layout->addStretch();
    RQ7SectionWrapper::set(this, CollapsibleUploadSection::wrapper(defaults));
}

} // namespace quil
