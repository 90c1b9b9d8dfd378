/*
 * Checks how the uploads controller maps a settings key to a default folder, how it reads the
 * stored number of days, and that two callers racing for the shared controller get the same one.
 */
#include "Uploads/UploadsController.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <gtest/gtest.h>

#include <thread>

using namespace quil;

namespace {

TEST(UploadsController, DefaultFoldersSitInTheSharedUploadsFolder)
{
    const auto uploads = StandardPaths::sharedFolder() + QStringLiteral("/QuilVideo/Uploads/");
    EXPECT_EQ(UploadsController::defaultFolderPath(QStringLiteral("prefRQ7UploadDoneFolder")), uploads + QStringLiteral("doneUpload"));
    // A lower-case spelling of the done key also ends at forUpload, so the key is compared
    // case-sensitively and forUpload is the fallback.
    for (const char *key : {"prefRQ7UploadForUploadFolder", "prefOriginalVideosFolder", "prefrq7uploaddonefolder"})
        EXPECT_EQ(UploadsController::defaultFolderPath(QString::fromLatin1(key)), uploads + QStringLiteral("forUpload")) << key;
}

TEST(UploadsController, DeleteDoneAfterDaysReadsAWholeNumber)
{
    UserDefaults defaults(QStringLiteral("test.UploadsController"), UserDefaults::Access::ReadWrite,
                          QStringList{QStringLiteral("QuilVideoAppTests")});
    defaults.setPersistentDomain({});
    const QString key = QStringLiteral("prefRQ7UploadDeleteDoneAfterDays");
    EXPECT_EQ(UploadsController::deleteDoneAfterDays(defaults), 1);
    // A negative number becomes 0. The string "3" gives the default 1, not 3, which shows that
    // stored text is not converted.
    const std::pair<QVariant, int> cases[] = {
        {0, 0}, {-3, 0}, {5, 5}, {QStringLiteral("3"), 1}, {true, 1},
    };
    for (const auto &[value, days] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        defaults.set(key, value);
        EXPECT_EQ(UploadsController::deleteDoneAfterDays(defaults), days);
    }
}

TEST(UploadsController, OneControllerAndStationForEveryCaller)
{
    UploadsController *fromThread = nullptr;
    std::thread other([&] { fromThread = &UploadsController::shared(); });
    UploadsController *fromMain = &UploadsController::shared();
    // The join must come first: the other thread writes fromThread, and reading it earlier would
    // be a data race.
    other.join();
    EXPECT_EQ(fromThread, fromMain);
    EXPECT_EQ(&fromThread->station(), &fromMain->station());
}

} // namespace
