// The Camera Station window driven only through its widgets, as an operator
// does: the virtual camera at a small size, a customer ID typed into the entry
// sheet, a take recorded and stopped, its start cut away in the trim sheet,
// and the finished master with its thumbnail in the day folder.
#include "JobsFixture.h"
#include "StationSettle.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CameraStationRootView.h"
#include "Jobs/RecordingJobs.h"
#include "CameraStation/Window/CustomerEntrySheet.h"
#include "CameraStation/Window/FullStationLayout.h"
#include "CameraStation/Window/TrimSheet.h"
#include "Shell/AppModeRouter.h"
#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Shell/StationWindow.h"

#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilTrimView.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define QUIL_HAS_LSAN 1
#endif

using namespace quil;
using namespace quil::test;

namespace {

constexpr int kRate = 15;

// The application's settings for the test's run of the window, taken back when it ends.
class StationSettings {
public:
    StationSettings() = default;
    StationSettings(const StationSettings &) = delete;
    StationSettings &operator=(const StationSettings &) = delete;
    ~StationSettings()
    {
        for (const QString &key : m_keys)
            defaults().remove(key);
    }
    void set(const char *key, const QVariant &value)
    {
        m_keys << QString::fromLatin1(key);
        defaults().set(m_keys.last(), value);
    }
    static UserDefaults &defaults() { return StandardDefaults::shared(); }

private:
    QStringList m_keys;
};

// A visible sheet of type T anywhere among the application's windows.
template<typename T>
T *visibleSheet(const QString &objectName = QString())
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        const auto found = top->findChildren<T *>(objectName);
        for (T *widget : found) {
            if (widget->isVisible())
                return widget;
        }
        if (auto *self = qobject_cast<T *>(top); self && self->isVisible() &&
            (objectName.isEmpty() || self->objectName() == objectName))
            return self;
    }
    return nullptr;
}

int framesInTake(CameraStationModel &model)
{
    const auto outputs = model.capture().session()->outputs();
    return outputs.empty() ? 0 : int(outputs.front()->recordedFrameCount());
}

} // namespace

TEST(CameraStationWindowEndToEnd, AnOperatorRecordsTrimsAndSavesATakeThroughTheWindow)
{
    QTemporaryDir dir;
    const QString masters = dir.path() + QStringLiteral("/Masters");
    const QString content = dir.path() + QStringLiteral("/Content");
    QDir().mkpath(masters);
    QDir().mkpath(content);
    MediaFixtures::makeMovie(content, QStringLiteral("Chapter1.mp4"), MovieRecipe::sized(320, 240, 0.5));
    MediaFixtures::makeMovie(content, QStringLiteral("Chapter3.mp4"), MovieRecipe::sized(320, 240, 0.5));

    StationSettings settings;
    settings.set("debugVirtualCapture", true);
    settings.set("prefDesiredCamera", CaptureDeviceDiscovery::virtualCameraID());
    settings.set("prefDesiredMicrophone", CaptureDeviceDiscovery::virtualMicrophoneID());
    settings.set("prefCaptureVideoSize", QStringLiteral("320x240"));
    settings.set("prefCaptureFrameRate", kRate);
    settings.set("prefOutputMovieSize", QStringLiteral("320x240"));
    settings.set("prefOriginalVideosFolder", masters);
    settings.set("prefMasterDvdFolderFolder", content);
    settings.set("prefPipelineMode", QStringLiteral("avfoundation"));
    settings.set("prefInterfaceWithQuil", false);
    settings.set("prefShowVideoStatusWindow", false);
    settings.set("prefEnablePrepareForUpload", false);
    settings.set("preDoAllowBarcodeScan", false);
    settings.set("prefAutoStartRecording", false);
    settings.set("prefPromptForIDBeforeRecording", true);
    settings.set("prefDoAllowMovieToBeEdited", true);
    settings.set("prefDelayRecordingInSeconds", 1);
    settings.set("prefAdditionalRecordingInSeconds", 1);
    settings.set("prefStartupMode", 1);

    // The window works with the application's own job manager. Its working-day
    // rollover sleeps for hours and is still asleep when the process ends
    // (the manager goes with the application, after the last turn of the event
    // loop), so what the rollover holds is kept out of the leak check.
    RecordingJobs &jobs = RecordingJobs::shared();
    {
#ifdef QUIL_HAS_LSAN
        __lsan::ScopedDisabler rolloverOutlivesTheProcess;
#endif
        jobs.start();
        ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.isRolloverTaskStarted(); }));
    }

    StationSettle settle;
    auto window = std::make_unique<StationWindow>(StationSettings::defaults());
    window->resize(800, 700);
    window->show();
    auto *root = qobject_cast<CameraStationRootView *>(window->router()->stationView());
    ASSERT_TRUE(root);
    settle.watch(root->model());
    CameraStationModel &model = root->model();
    FullStationLayout *layout = root->stationLayout();
    ASSERT_TRUE(layout && layout->startStopButton());

    // The window opens on the live picture.
    ASSERT_TRUE(waitFor([&] { return layout->livePicture()->frameCount() >= 3; }, 30s)) << model.statusText().toStdString();
    EXPECT_TRUE(layout->livePicture()->isVisible());
    ASSERT_TRUE(waitFor([&] { return layout->startStopButton()->isEnabled(); }));

    // Start asks for the customer first.
    QTest::mouseClick(layout->startStopButton(), Qt::LeftButton);
    QDialog *entryDialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (entryDialog = visibleSheet<QDialog>(QStringLiteral("customerEntryDialog"))); }));
    auto *entry = entryDialog->findChild<CustomerEntrySheet *>();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(model.capture().isRecording());
    auto *statusLine = layout->findChild<QLabel *>(QStringLiteral("statusLine"));
    ASSERT_TRUE(statusLine);
    // Every text the status line showed, with whether the take recorded then: a
    // one-second text can come and go between two looks on a busy machine.
    QList<std::pair<QString, bool>> shown;
    QObject::connect(&model, &CameraStationModel::statusTextChanged, statusLine,
                     [&] { shown.append({statusLine->text(), model.capture().isRecording()}); });
    const auto wasShown = [&](const QString &prefix, bool recording) {
        return std::any_of(shown.cbegin(), shown.cend(),
                           [&](const auto &line) { return line.first.startsWith(prefix) && line.second == recording; });
    };
    QTest::keyClicks(entry->field(), QStringLiteral("WIN42"));
    QTest::keyClick(entry->field(), Qt::Key_Return);
    EXPECT_FALSE(model.showEntrySheet());
    EXPECT_EQ(model.session().customerCode(), QStringLiteral("WIN42"));
    ASSERT_TRUE(waitFor([&] { return wasShown(QStringLiteral("Recording starts in 1s…"), false); }))
        << "the countdown runs first; now " << statusLine->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return !visibleSheet<QDialog>(QStringLiteral("customerEntryDialog")); }));

    // The take records; the window shows it.
    ASSERT_TRUE(waitFor([&] { return model.capture().isRecording(); }, 10s)) << model.statusText().toStdString();
    ASSERT_TRUE(waitFor([&] { return statusLine->text() == QStringLiteral("RECORDING — WIN42"); }))
        << statusLine->text().toStdString();
    EXPECT_TRUE(layout->findChild<QLabel *>(QStringLiteral("elapsedReadout"))->isVisible());
    // A second and a half of picture, counted in the take's frames.
    ASSERT_TRUE(waitFor([&] { return framesInTake(model) >= kRate * 3 / 2; }));

    // Start/Stop ends the take after its tail.
    const int framesAtStop = framesInTake(model);
    QTest::mouseClick(layout->startStopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return wasShown(QStringLiteral("Finishing (+1s tail)"), true); }))
        << "the take goes on during its tail; now " << statusLine->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return !model.capture().isRecording(); }, 10s));
    EXPECT_GT(framesInTake(model), framesAtStop) << "the tail adds to the take";

    // The trim sheet comes up for the take; half a second is cut from its start.
    TrimSheet *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = visibleSheet<TrimSheet>()) && sheet->player()->durationSeconds() > 0; }, 30s));
    const QString trimmed = TrimSheet::trimmedPath(AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kTrimmedFolderName)),
                                                   sheet->sourceURL());
    auto *startSlider = sheet->findChild<QSlider *>(QStringLiteral("startSlider"));
    ASSERT_TRUE(startSlider);
    for (int step = 0; step < 5; ++step)
        QTest::keyClick(startSlider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(sheet->trimView()->startSeconds(), 0.5);
    // Both movies are measured the moment the export hands the cut back, before the job takes them away.
    double rawSeconds = -1;
    double trimmedSeconds = -1;
    QObject::connect(sheet, &TrimSheet::exportingChanged, sheet, [&, sheet, trimmed] {
        if (sheet->isExporting())
            return;
        rawSeconds = movieSeconds(sheet->sourceURL().toLocalFile());
        trimmedSeconds = movieSeconds(trimmed);
    });
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return trimmedSeconds >= 0 || !visibleSheet<TrimSheet>(); }, 60s));
    EXPECT_GT(rawSeconds, 2.0);
    EXPECT_GT(trimmedSeconds, 0.5);
    EXPECT_LT(trimmedSeconds, rawSeconds - 0.3) << "the cut is shorter than the take";
    ASSERT_TRUE(waitFor([&] { return !visibleSheet<TrimSheet>(); }, 10s)) << "the sheet closes with the hand-back";

    // The master and its thumbnail land in the day folder, and the window shows the result.
    auto *jobsLine = layout->findChild<QLabel *>(QStringLiteral("jobsStatusLine"));
    ASSERT_TRUE(jobsLine);
    ASSERT_TRUE(waitFor([&] { return jobsLine->isVisible() && jobsLine->text() == QStringLiteral("Saved: WIN42_m001.mp4"); }, 120s))
        << jobsLine->text().toStdString();
    const QStringList saved = JobsFixture::filesBelow(masters);
    ASSERT_EQ(saved.size(), 2) << saved.join(QLatin1Char(' ')).toStdString();
    const QString day = QFileInfo(saved.front()).path();
    EXPECT_EQ(saved, (QStringList{day + QStringLiteral("/WIN42_m001.mp4"), day + QStringLiteral("/WIN42_m001.mp4.jpg")}));
    EXPECT_GT(QFileInfo(masters + QLatin1Char('/') + saved.back()).size(), 0);
    // Lead-in, the cut take, lead-out.
    const double masterSeconds = movieSeconds(masters + QLatin1Char('/') + saved.front());
    EXPECT_NEAR(masterSeconds, 0.5 + trimmedSeconds + 0.5, 0.3);
    EXPECT_EQ(statusLine->isVisible(), model.statusText() != CameraStationModel::systemReadyMessage(model.defaults()));

    window.reset();
    settle.wait();
    await(jobs.chainSettled());
    EXPECT_TRUE(waitFor([&] { return !jobs.snapshot().processing; }));
}
