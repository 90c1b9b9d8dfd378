#include "QuilRQ7Upload/RQ7UploadStation.h"

#include "QuilRQ7Upload/DoneUploadsModel.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(RQ7UploadStation, ReloadListsTheRegularFilesOfTheDoneFolder)
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("A_1.mp4")));
    touch(folder.filePath(QStringLiteral("A_1.mp4.jpg")));
    touch(folder.filePath(QStringLiteral(".DS_Store")));
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    touch(folder.filePath(QStringLiteral("sub/B_1.mp4")));

    QString doneFolder = folder.path();
    RQ7UploadStation station({[&] { return doneFolder; }});
    EXPECT_FALSE(station.done().isLoaded());
    station.reloadDoneList(true);
    ASSERT_TRUE(test::waitFor([&] { return station.done().isLoaded(); }));
    EXPECT_EQ(station.done().fileNames(), (QSet<QString>{QStringLiteral("A_1.mp4"), QStringLiteral("A_1.mp4.jpg")}));

    // The folder is asked for at every reload; a missing one lists nothing.
    doneFolder = folder.filePath(QStringLiteral("gone"));
    station.reloadDoneList(true);
    EXPECT_TRUE(test::waitFor([&] { return station.done().fileNames().isEmpty(); }));
}

TEST(DoneUploadsModel, UnforcedRequestsAreSpacedAndForcedOnesAreNot)
{
    QTemporaryDir folder;
    ManualClock clock;
    DoneUploadsModel model(clock);
    const auto settled = [&](int scans) {
        return test::waitFor([&] { return model.scanCount() == scans && !model.isScanning(); });
    };

    model.requestRescan(folder.path(), 10, false);
    ASSERT_TRUE(settled(1));

    // Within the spacing: one trailing scan serves every request, with the newest folder.
    touch(folder.filePath(QStringLiteral("new.mp4")));
    clock.advance(500ms);
    model.requestRescan(QStringLiteral("/nowhere"), 10, false);
    model.requestRescan(folder.path(), 10, false);
    EXPECT_EQ(model.scanCount(), 1);
    clock.advance(1500ms);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(model.fileNames(), QSet<QString>{QStringLiteral("new.mp4")});

    // A forced request scans at once and the waiting trailing scan never runs.
    clock.advance(100ms);
    model.requestRescan(folder.path(), 10, false);
    model.requestRescan(folder.path(), 10, true);
    ASSERT_TRUE(settled(3));
    clock.advance(5s); // a live trailing scan would have started by now
    EXPECT_EQ(model.scanCount(), 3);
}

} // namespace
