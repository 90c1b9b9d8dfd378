/*
 * Opens the upload light's popover on a real X display in several states and checks where it
 * lands, how wide it is and that its content is painted. Each state is a Shot, and the loop builds
 * a new window, light and folder check for it, clicks the light, measures, grabs the screen and
 * closes the popover again. The light is built directly and borrows only its style from
 * UploadStatusIcon. A manual clock and a stubbed folder lister keep the states independent of real
 * time and of the disk. If QUIL_SHOT_DIR is set, each grab is also saved as an image.
 */
#include "Uploads/UploadStatusIcon.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilRQ7UploadUIKit/FolderAccessCheck.h>
#include <QuilRQ7UploadUIKit/UploadStatusLight.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>

using namespace quil;
using Light = UploadStatusLight;
using QS = UploadStatusLight::QueueState;

namespace {

// The name labels failures and becomes part of the image's file name. The status is what the light
// starts with, and queueFolder is the folder it is told about.
struct Shot {
    const char *name;
    Light::Status status;
    std::optional<QString> queueFolder;
};

// Makes numbered entries from 1, so a count of 5 gives IMG_1.jpg to IMG_5.jpg. They are only paths
// for display; no such files are created.
QList<Light::Skipped> skipped(int count, const QString &reason)
{
    QList<Light::Skipped> out;
    for (int i = 1; i <= count; ++i)
        out.append({QStringLiteral("/home/Shared/forUpload/IMG_%1.jpg").arg(i), reason});
    return out;
}

// Whether the screen shows something other than one flat colour in `rect`.
bool drawn(const QImage &image)
{
    // A null image has no pixel to read, and returning false lets the caller's wait try another
    // grab.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Samples every third pixel in both directions, about one in nine. That is enough to find text
    // or icons, though a lone dot between samples would be missed.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

TEST(UploadStatusLightOnX11, ThePopoverOpensBelowTheLightInsideTheScreen)
{
    // Window placement and screen grabs are under test here, so other Qt platforms skip the test
    // instead of failing it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    test::LogCapture log;
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads/forUpload");
    std::vector<Shot> shots;
    {
        // One status is changed step by step and copied into each shot, so values carry over:
        // "failures" still has the 3 pending items set for "paused" and the scanning flag set for
        // "held".
        Light::Status s;
        s.pendingCount = 3;
        s.queueState = QS::Paused;
        s.isScanning = false;
        shots.push_back({"paused", s, QStringLiteral("/home/Shared/forUpload")});
        s.queueState = QS::Idle;
        s.isScanning = true;
        s.accountProblem = QStringLiteral("HTTP 401: account / location refused");
        shots.push_back({"held", s, QStringLiteral("/home/Shared/forUpload")});
        // Without this reset the "failures" shot would inherit the account problem from "held".
        s.accountProblem.reset();
        s.uploadingCount = 1;
        s.failedCount = 2;
        s.queueState = QS::Uploading;
        s.eventName = QStringLiteral("Summer Fair 2026");
        shots.push_back({"failures", s, QStringLiteral("/home/Shared/forUpload")});
        Light::Status blocked;
        blocked.pendingCount = 2;
        blocked.sourceFolderProblem = QStringLiteral("Operation not permitted");
        shots.push_back({"privacy", blocked, downloads});
        Light::Status stuck;
        stuck.isScanning = true;
        stuck.skipped = skipped(5, QStringLiteral("missing .plist sidecar"));
        shots.push_back({"skipped", stuck, QStringLiteral("/home/Shared/forUpload")});
        Light::Status sent;
        sent.isScanning = true;
        shots.push_back({"sent", sent, QStringLiteral("/home/Shared/forUpload")});
    }
    const QString shotFolder = qEnvironmentVariable("QUIL_SHOT_DIR");

    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        // Declared before the window, so it is destroyed after the light and folder check that
        // hold its address.
        ManualClock clock;
        QWidget window;
        window.setWindowTitle(QStringLiteral("Upload light"));
        StatusLight::setStyleBelow(&window, UploadStatusIcon::style());
        auto *layout = new QVBoxLayout(&window);
        FolderAccessCheck::Options checkOptions;
        checkOptions.clock = &clock;
        // Answers each folder with a permission error without touching the disk, so the "privacy"
        // shot gets the same result on every machine.
        checkOptions.lister = [](const QString &folder) {
            return std::optional(FolderAccessProblem::fromError(folder, EPERM, QStringLiteral("not permitted")));
        };
        auto *check = new FolderAccessCheck(checkOptions, &window);
        Light::Options options;
        options.systemImage = QStringLiteral("icloud.and.arrow.up");
        options.name = QStringLiteral("Cloud");
        options.diameter = 20;
        options.fill = QColor(Qt::transparent);
        options.logCategory = QStringLiteral("upload");
        options.start = [] {};
        options.retryAccount = [] {};
        options.queueFolder = shot.queueFolder;
        options.extraAction = Light::Action{QStringLiteral("Open Uploads Settings"), QStringLiteral("gearshape"), [] {}};
        options.rules = {true, true};
        options.clock = &clock;
        options.folderCheck = check;
        auto *light = new Light(options, shot.status, &window);
        layout->addWidget(light, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(360, 80);
        window.move(40, 40);
        window.show();
        // Under X11 a window is mapped asynchronously, so the click and the position checks have
        // to wait until it is exposed.
        ASSERT_TRUE(test::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

        QTest::mouseClick(light, Qt::LeftButton);
        QFrame *popover = light->popover();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(test::waitFor([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }));
        // The folder check answers later than the click. The extra event pass lets the light take
        // in the answer before the popover is measured. Dereferencing queueFolder relies on a shot
        // with a folder problem also naming a folder.
        if (shot.status.sourceFolderProblem) {
            ASSERT_TRUE(test::waitFor([&] { return check->answer(*shot.queueFolder).has_value(); }));
            QCoreApplication::processEvents();
        }
        const QRect lightFrame(light->mapToGlobal(QPoint(0, 0)), light->size());
        const QRect frame = popover->frameGeometry();
        // QRect::bottom() is the last row inside the rectangle: a light at y 100 and 20 high ends
        // at 119. A popover starting at 119 or lower on the screen passes.
        EXPECT_GE(frame.top(), lightFrame.bottom());
        EXPECT_TRUE(popover->screen()->geometry().contains(frame));
        EXPECT_EQ(popover->width(), Light::kPopoverWidth);

        // Covers window and popover together with 8 pixels to spare on each side, so a saved image
        // shows how they lie to each other.
        const QRect area = window.frameGeometry().united(frame).adjusted(-8, -8, 8, 8);
        QImage image;
        // An exposed window may not be painted yet, so the grab is repeated until the popover's
        // inside shows more than one colour.
        ASSERT_TRUE(test::waitFor([&] {
            QCoreApplication::processEvents();
            image = popover->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            // Moves the popover's frame into image coordinates, then trims 4 pixels per side so
            // that its border does not count as content. With the popover at x 48 and the area at
            // x 32, it starts at 16 in the image and at 20 after trimming.
            const QRect inside = frame.translated(-area.topLeft()).adjusted(4, 4, -4, -4);
            return drawn(image.copy(inside));
        }));
        if (!shotFolder.isEmpty()) {
            QDir().mkpath(shotFolder);
            image.save(QDir(shotFolder).filePath(QStringLiteral("light-%1.png").arg(QLatin1String(shot.name))));
        }
        light->closeDetail();
        // The popover must be gone before the window is destroyed and the next shot opens in the
        // same place.
        ASSERT_TRUE(test::waitFor([&] { return !light->showsDetail(); }));
    }
    QThreadPool::globalInstance()->waitForDone(30000);
}

} // namespace
