#include "Settings/UploadsSettingsSections.h"

#include "Settings/DayStepper.h"
#include "Uploads/UploadsController.h"
#include "Common/UploadSettings.h"

#include <QuilPlatform/SettingsBinding.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quil {

UploadsSettingsSections::UploadsSettingsSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadsSettingsSections"));
    auto *layout = new QVBoxLayout(this);

    auto *account = new QGroupBox(QStringLiteral("Account"), this);
    auto *accountForm = new QFormLayout(account);
    auto *running = new QCheckBox(QStringLiteral("Uploading"), account);
    running->setObjectName(UploadSettings::uploadIsRunning.key());
    SettingsBinding::bind(running, defaults, UploadSettings::uploadIsRunning);
    accountForm->addRow(running);
    layout->addWidget(account);

    auto *folders = new QGroupBox(QStringLiteral("Folders"), this);
    auto *folderForm = new QFormLayout(folders);
    for (const auto &[key, title] :
         {std::pair{QString::fromLatin1(UploadSettings::kForUploadFolderKey), QStringLiteral("forUpload")},
          std::pair{QString::fromLatin1(UploadSettings::kDoneFolderKey), QStringLiteral("doneUpload")}}) {
        auto *path = new QLineEdit(folders);
        path->setObjectName(key);
        SettingsBinding::bind(path, defaults, key, UploadsController::defaultFolderPath(key));
        folderForm->addRow(title, path);
    }
    auto *keepDone = new DayStepper(30, QStringLiteral("never"), QStringLiteral(" day"), folders);
    keepDone->setObjectName(UploadSettings::deleteDoneAfterDays.key());
    SettingsBinding::bind(keepDone, defaults, UploadSettings::deleteDoneAfterDays);
    folderForm->addRow(QStringLiteral("Delete uploaded items after"), keepDone);
    layout->addWidget(folders);
    layout->addStretch();
}

} // namespace quil
