/*
 * Runs the Camera Station's root view inside a real station window and checks what the operator
 * sees: toolbar, settings side, window size, menu, status panel and entry sheet. Input goes in
 * through button clicks, StationNavigation requests, stored defaults or direct calls, and results
 * are read from the widgets, the model and the log. Toolbar building, the turn to the settings and
 * the fitting of the window finish after the call that began them, so most steps first wait for
 * the window to come to rest. The defaults outlive a window, which is why tests remove the keys
 * they depend on.
 */
#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Window/CameraSettingsPane.h"
#include "CameraStation/Window/FlipContainer.h"
#include "CameraStation/Window/FullStationLayout.h"
#include "CameraStation/Window/PreviewFitMath.h"
#include "CameraStation/Window/PreviewWindowFitter.h"
#include "CameraStation/Window/StationToolbar.h"
#include "Shell/AppModeRouter.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"
#include "Shell/StationWindow.h"
#include "Uploads/UploadStatusIcon.h"

#include <QuilRQ7UploadUIKit/RQ7UploadStatusLight.h>
#include <QuilRQ7UploadUIKit/UploadStatusLight.h>

#include "StationSettle.h"
#include "StationWindowFixture.h"
#include "Common/CameraStationSettings.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quil;
using namespace quil::test;

namespace {

// Holds the last chosen settings tab between windows. Tests that depend on the tab remove it
// first, so a choice made elsewhere cannot decide their outcome.
const QString kTabKey = QString::fromLatin1(CameraStationRootView::kLastSettingsTabKey);

// The station window showing the Camera Station, as the application builds it.
struct CameraWindow : StationWindowFixture {
    CameraWindow() : StationWindowFixture(QRect(QPoint(0, 0), QSize(640, 600))) {}

    // A toolbar that is about to be rebuilt does not count, because a pointer taken from it could
    // be left behind by the replacement.
    bool hasToolbar() const { return root && root->toolbar() && !root->toolbarRebuildPending(); }
    // The picture's slot and ratio as the layout reports them to the fitter.
    QSize slot() const { return root->stationLayout()->videoArea()->contentsRect().size(); }
    // Width divided by height, so a slot's expected height is its width divided by this value.
    double aspect() const { return root->stationLayout()->aspect(); }

};

} // namespace

// The toolbar is built by the root view after mounting, not by the window, yet its parent must be
// the window. Generation 1 means that it was built once, without a second rebuild.
TEST(CameraStationRootView, AWindowWithoutToolbarGetsOneAtMount)
{
    // Created ahead of the window because the lines checked below are written while the view
    // mounts.
    LogCapture log;
    CameraWindow window;
    ASSERT_TRUE(window.root);
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
    EXPECT_EQ(window.root->toolbarGeneration(), 1);
    EXPECT_EQ(window.root->toolbar()->parentWidget(), window.station.get());
    const QStringList lines = log.messages(QStringLiteral("camera"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Window had no toolbar — rebuilding it (generation 1)"))) << lines.join('\n').toStdString();
    // The item count is taken from the toolbar itself, so adding an action does not break this
    // check while a wrong count in the log does.
    EXPECT_TRUE(lines.contains(QStringLiteral("Toolbar after rebuild: ") + QString::number(window.root->toolbar()->actions().size()) +
                               QStringLiteral(" items")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(window.root->toolbar()->titleLabel()->text(), QStringLiteral("Quil-Video"));
    ASSERT_TRUE(waitFor([&] { return window.station->windowTitle() == QStringLiteral("Quil-Video"); }));
}

// Goes to the settings and back through the toolbar's own buttons. showingSettings() changes with
// the click, while the turn takes time, so the visible side and the buttons are checked once the
// flip has stopped.
TEST(CameraStationRootView, SettingsAndDoneTurnTheWindowOverAndBack)
{
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
    StationToolbar *toolbar = window.root->toolbar();
    ASSERT_TRUE(waitFor([&] { return toolbar->settingsButton()->isVisible(); }));
    EXPECT_FALSE(toolbar->doneButton()->isVisible());
    EXPECT_EQ(toolbar->settingsButton()->toolTip(), QStringLiteral("Settings"));

    toolbar->settingsButton()->click();
    EXPECT_TRUE(window.root->showingSettings());
    ASSERT_TRUE(waitFor([&] { return !window.root->flip()->isTurning() && toolbar->doneButton()->isVisible(); }));
    EXPECT_EQ(window.station->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(toolbar->titleLabel()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(toolbar->doneButton()->toolTip(), QStringLiteral("Back to Record Video"));
    ASSERT_TRUE(window.root->settingsPane());
    EXPECT_TRUE(window.root->settingsPane()->isVisible());
    // The front must be disabled as well as turned away, or it could still take keys and clicks.
    EXPECT_FALSE(window.root->flip()->front()->isEnabled()) << "the record view takes nothing while the settings show";

    // Opening again changes nothing.
    CameraSettingsPane *pane = window.root->settingsPane();
    window.root->setShowingSettings(true);
    // The same pane pointer shows that a repeated request does not build the settings again and
    // lose their state.
    EXPECT_EQ(window.root->settingsPane(), pane);

    // Escape is Done's key.
    EXPECT_EQ(toolbar->doneButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    toolbar->doneButton()->click();
    EXPECT_FALSE(window.root->showingSettings());
    ASSERT_TRUE(waitFor([&] { return !window.root->flip()->isTurning() && window.root->flip()->front()->isVisible(); }));
    EXPECT_TRUE(window.root->flip()->front()->isEnabled());
    EXPECT_EQ(window.station->windowTitle(), QStringLiteral("Quil-Video"));
}

// A restart is played by two windows, one after the other. The inner block destroys the first
// before the second is built, so the stored key is what carries the choice across.
TEST(CameraStationRootView, TheChosenTabIsShownAgainAfterARestart)
{
    CameraWindow::defaults().remove(kTabKey);
    {
        CameraWindow window;
        ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
        EXPECT_EQ(window.root->settingsTab(), CameraSettingsTabs::SettingsTab::pref) << "Pref when nothing is stored";
        window.root->setShowingSettings(true);
        CameraSettingsTabs *tabs = window.root->toolbar()->tabs();
        ASSERT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Pref"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("More Pref"));
        EXPECT_EQ(tabs->tabText(2), QStringLiteral("Uploads"));
        EXPECT_EQ(tabs->tabText(3), QStringLiteral("General"));
        EXPECT_EQ(window.root->settingsPane()->form()->objectName(), QStringLiteral("cameraSettingsSections"));

        tabs->segment(1)->click();
        // The tab is stored under a name and not its index, so segment 1 writes "morePref". The
        // click also swaps the form at once, with no wait.
        EXPECT_EQ(CameraWindow::defaults().stringValue(kTabKey), QStringLiteral("morePref"));
        EXPECT_EQ(window.root->settingsPane()->form()->objectName(), QStringLiteral("morePrefSections"));
        window.root->setShowingSettings(false);
    }
    CameraWindow restarted;
    ASSERT_TRUE(waitFor([&] { return restarted.hasToolbar(); }));
    restarted.root->setShowingSettings(true);
    // The name read back from the defaults leads to index 1 again, and the matching form is built
    // with it.
    EXPECT_EQ(restarted.root->toolbar()->tabs()->currentIndex(), 1);
    EXPECT_EQ(restarted.root->settingsPane()->form()->objectName(), QStringLiteral("morePrefSections"));
    CameraWindow::defaults().remove(kTabKey);
}

// There are two ways in from outside the settings: a navigation request, whose argument picks
// Uploads (true) or Pref (false), and the upload icon's extra button. Both must open the settings
// and choose the tab in one step.
TEST(CameraStationRootView, SettingsRequestsAndTheUploadIconPickTheirTab)
{
    CameraWindow::defaults().remove(kTabKey);
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
    StationNavigation::shared().requestSettings(true);
    EXPECT_TRUE(window.root->showingSettings());
    EXPECT_EQ(window.root->settingsTab(), CameraSettingsTabs::SettingsTab::uploads);
    EXPECT_EQ(window.root->settingsPane()->form()->objectName(), QStringLiteral("uploadsSettingsSections"));

    // Already open: only the tab changes.
    StationNavigation::shared().requestSettings(false);
    EXPECT_TRUE(window.root->showingSettings());
    EXPECT_EQ(window.root->settingsTab(), CameraSettingsTabs::SettingsTab::pref);

    // The upload icon's "Open Uploads Settings" opens the settings on Uploads.
    window.root->setShowingSettings(false);
    UserDefaults &defaults = CameraWindow::defaults();
    // Both upload settings are in place before the icon is asked for its light; the steps below
    // need that light and its popover.
    defaults.set(CameraStationSettings::enablePrepareForUpload.key(), true);
    defaults.set(CameraStationSettings::copyToUploadFolderSource.key(), QStringLiteral("directUpload"));
    UploadStatusIcon *icon = window.root->toolbar()->uploadIcon();
    ASSERT_TRUE(icon->light());
    icon->light()->light()->openDetail();
    // The button is looked up by object name after openDetail(), when the popover's content can be
    // searched.
    auto *open = icon->light()->light()->popover()->findChild<QPushButton *>(QStringLiteral("uploadLightExtraAction"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Open Uploads Settings"));
    open->click();
    // The detail has to close as the settings open, or the popover would stay over the turning
    // window.
    EXPECT_FALSE(icon->light()->light()->showsDetail());
    EXPECT_TRUE(window.root->showingSettings());
    EXPECT_EQ(window.root->settingsTab(), CameraSettingsTabs::SettingsTab::uploads);
    CameraWindow::defaults().remove(kTabKey);
    defaults.remove(CameraStationSettings::enablePrepareForUpload.key());
    defaults.remove(CameraStationSettings::copyToUploadFolderSource.key());
}

// A compact window is too small for the settings, so opening them stores the current frame and
// grows the window; leaving them puts that exact frame back. Each stage is waited for, since a
// resize begun during another one would change the numbers compared.
TEST(CameraStationRootView, SettingsFromASmallWindowGrowItAndPutItsFrameBack)
{
    LogCapture log;
    CameraWindow window;
    // The first fit must be over before the resize, otherwise its remaining steps could undo the
    // 300 by 200 size.
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar() && window.fitted(); }));
    window.station->resize(300, 200);
    // The window's size picks the compact class, one turn after the resize.
    ASSERT_TRUE(waitFor([&] { return window.root->sizeClassState() == StationSizeClass::compact; }));
    ASSERT_TRUE(waitFor([&] { return StationNavigation::shared().stationCompact(); }));
    // Compact fits the width to the picture's height: 200 × 16/9 = 355.6.
    ASSERT_TRUE(waitFor([&] { return window.root->fitter()->fitsWidthToHeight() && window.fitted(); }));
    // Height leads in compact: it stays at 200 and the width is derived from it, so the 300 set
    // above does not survive.
    EXPECT_EQ(window.station->size(), QSize(PreviewFitMath::rounded(200 * window.aspect()), 200));
    const QRect small = window.station->geometry();

    window.root->setShowingSettings(true);
    ASSERT_TRUE(window.root->preSettingsFrame());
    // The stored frame is the fitted one, position included, and not the size asked for earlier.
    EXPECT_EQ(*window.root->preSettingsFrame(), small);
    EXPECT_FALSE(window.root->fitter()->isActive()) << "the settings are not fitted to the picture";
    ASSERT_TRUE(waitFor([&] { return window.station->width() >= CompactStation::kFullMinimumSize.width(); }))
        << "grown to full for the settings";
    // The growth has ended: leaving the settings before that would race the
    // restore with the growth's last steps.
    ASSERT_TRUE(waitFor([&] { return !CompactStation::isResizing(window.station.get()); }));

    window.root->setShowingSettings(false);
    EXPECT_TRUE(window.root->fitter()->isActive());
    // The stored frame is given up as soon as the settings are left, while the window itself is
    // restored a little later. That is why the log line is waited for and this is not.
    EXPECT_FALSE(window.root->preSettingsFrame());
    const QString line = QStringLiteral("Back from Settings: window restored to ") + QString::number(small.width()) +
        QStringLiteral("×") + QString::number(small.height());
    ASSERT_TRUE(waitFor([&] { return log.messages(QStringLiteral("camera")).contains(line); }))
        << log.messages(QStringLiteral("camera")).join('\n').toStdString();
    // Back in its fitted compact frame, the fitter leaves it there.
    ASSERT_TRUE(waitFor([&] { return window.station->geometry() == small && window.fitted(); }));
    EXPECT_EQ(window.station->geometry(), small);
}

// The counterpart of the compact case: a window already large enough is not grown, so there is no
// frame to store and nothing to put back.
TEST(CameraStationRootView, SettingsOpenedAtFullSizeStoreNoFrame)
{
    LogCapture log;
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar() && window.fitted(); }));
    const QSize size = window.station->size();
    window.root->setShowingSettings(true);
    EXPECT_FALSE(window.root->preSettingsFrame());
    window.root->setShowingSettings(false);
    // Past the restore's delay: nothing was restored.
    bool later = false;
    // An absence can be checked only after the moment has passed. The timer runs 50 ms beyond the
    // restore delay, so a restore that was wrongly scheduled would have been logged by then.
    QTimer::singleShot(CameraStationRootView::kFrameRestoreDelayMs + 50, [&] { later = true; });
    ASSERT_TRUE(waitFor([&] { return later; }));
    // The width stays; the height is the fitter's, which a busy machine may
    // still refine by a few points once the tool bar's last pieces are laid out.
    EXPECT_EQ(window.station->width(), size.width());
    ASSERT_TRUE(waitFor([&] { return window.fitted(); }));
    // Looks for the beginning of the line and not the whole of it, so a restore to whatever size
    // is caught.
    for (const QString &line : log.messages(QStringLiteral("camera")))
        EXPECT_FALSE(line.startsWith(QStringLiteral("Back from Settings"))) << line.toStdString();
}

// In full size the width leads and the height is derived, the reverse of compact. The fitter is
// switched off with the settings and on again with the record view.
TEST(CameraStationRootView, TheFullWindowFollowsThePictureOnlyWhileTheRecordViewShows)
{
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
    EXPECT_TRUE(window.root->fitter()->isActive()) << "on from the record view's first showing";
    // The first fit at rest: a resize while it still animates is overtaken by its end.
    ASSERT_TRUE(waitFor([&] { return window.fitted(); }));
    // The height follows the width: the slot takes the picture's proportions.
    const auto inProportion = [&] {
        const QSize slot = window.slot();
        // Allows a difference of one point for rounding. With a ratio of 16:9, a slot 480 wide
        // should be 270 high, and 269 or 271 pass too.
        return std::abs(slot.height() - PreviewFitMath::rounded(slot.width() / window.aspect())) < 2;
    };
    window.station->resize(560, 600);
    ASSERT_TRUE(waitFor([&] { return window.fitted(); }));
    EXPECT_TRUE(inProportion()) << window.slot().width() << "×" << window.slot().height();
    EXPECT_EQ(window.station->width(), 560);
    const int fittedAt560 = window.station->height();
    // Changes the width alone and keeps the fitted height, so the lower height found afterwards
    // must be the fitter's work.
    window.station->resize(500, fittedAt560);
    ASSERT_TRUE(waitFor([&] { return window.fitted(); }));
    EXPECT_TRUE(inProportion()) << window.slot().width() << "×" << window.slot().height();
    EXPECT_LT(window.station->height(), fittedAt560) << "narrower, so lower";

    // While the settings show, a resize stays as it is made.
    window.root->setShowingSettings(true);
    EXPECT_FALSE(window.root->fitter()->isActive());
    window.station->resize(620, 560);
    bool later = false;
    // Leaves time for an unwanted fit to show itself before the size is compared.
    QTimer::singleShot(100, [&] { later = true; });
    ASSERT_TRUE(waitFor([&] { return later; }));
    EXPECT_EQ(window.station->size(), QSize(620, 560));

    // Back to the record view: fitted again.
    window.root->setShowingSettings(false);
    EXPECT_TRUE(window.root->fitter()->isActive());
    // Waiting for the height to leave 560 makes sure a new fit has taken place, and not merely
    // that the window was at rest when asked.
    ASSERT_TRUE(waitFor([&] { return window.station->height() != 560 && window.fitted(); }));
    EXPECT_TRUE(inProportion()) << window.slot().width() << "×" << window.slot().height();
    EXPECT_EQ(window.station->width(), 620);
}

// Menu entries are addressed by position, and separators count: 0 is the recording entry, 2 the
// status panel and 4 the settings. A new entry would shift these indexes.
TEST(CameraStationRootView, TheStationMenuOpensTheSettingsAndFlipsTheVideoStatusSetting)
{
    const QString statusKey = QStringLiteral("prefShowVideoStatusWindow");
    CameraWindow::defaults().remove(statusKey);
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
    // Made without a parent, so the unique_ptr is the menu's owner and deletes it.
    std::unique_ptr<QMenu> menu(window.root->makeStationMenu(nullptr));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    // With the status key removed, the panel counts as shown, and so the entry offers to hide it.
    EXPECT_EQ(titles, (QStringList{"Start Recording", "—", "Hide Video Status", "—", "Settings…"}));

    menu->actions().at(2)->trigger();
    // The fallback is true, so a false result can come only from a value the menu really stored.
    EXPECT_FALSE(CameraWindow::defaults().boolValue(statusKey, true));
    menu->actions().at(4)->trigger();
    EXPECT_TRUE(window.root->showingSettings());
    CameraWindow::defaults().remove(statusKey);
}

// Hiding the window and leaving the station both make the view disappear, but only the second may
// stop the model. The model's identity number ties the log lines to one model, so a silent
// replacement would be noticed.
TEST(CameraStationRootView, HidingTheWindowKeepsTheStationRunningAndLeavingStopsIt)
{
    LogCapture log;
    CameraWindow window;
    ASSERT_TRUE(window.root);
    // The view may delete its model when it goes, and a QPointer then turns null instead of
    // dangling. The number is copied out now so the later log checks do not need the model.
    QPointer<CameraStationModel> model(&window.root->model());
    const QString number = QString::number(model->identity());
    ASSERT_TRUE(waitFor([&] { return model->elapsedTimer() != nullptr; })) << "the start task ran";
    const QStringList started = log.messages(QStringLiteral("camera"));
    EXPECT_TRUE(started.contains(QStringLiteral("Camera root appeared, model ") + number)) << started.join('\n').toStdString();
    EXPECT_TRUE(started.contains(QStringLiteral("Camera root task, model ") + number));

    // Close Window only hides: model, capture, timer and panel stay as they are.
    StationNavigation::hideStationWindow(window.station.get());
    ASSERT_TRUE(waitFor([&] { return !window.station->isVisible(); }));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Camera root disappeared while hidden — kept running, model ") + number));
    EXPECT_FALSE(model->isStopped());
    EXPECT_TRUE(model->elapsedTimer());
    EXPECT_TRUE(StationNavigation::shared().cameraStationShown());

    ASSERT_TRUE(StationNavigation::showStationWindow());
    ASSERT_TRUE(waitFor([&] { return window.station->isVisible(); }));
    // Showing the window again logs a second appearance, while the start task still stands at one:
    // the running model is taken up again and not restarted.
    EXPECT_EQ(log.messages(QStringLiteral("camera")).count(QStringLiteral("Camera root appeared, model ") + number), 2);
    EXPECT_EQ(log.messages(QStringLiteral("camera")).count(QStringLiteral("Camera root task, model ") + number), 1)
        << "the model starts once";

    // Another station replaces the view: the model stops.
    CameraWindow::defaults().set(QStringLiteral("prefStartupMode"), 5);
    // Either outcome counts as stopped: the model may be deleted already or still exist with its
    // stopped flag set. The null test comes first so that a deleted model is not dereferenced.
    ASSERT_TRUE(waitFor([&] { return !model || model->isStopped(); }));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Camera root disappeared, model ") + number));
    EXPECT_FALSE(StationNavigation::shared().cameraStationShown());

    // A new view makes a model of its own.
    CameraWindow::defaults().set(QStringLiteral("prefStartupMode"), 1);
    // The cast yields null if the router shows some other kind of view, so the assertion below
    // also proves that the Camera Station is back.
    auto *again = qobject_cast<CameraStationRootView *>(window.station->router()->stationView());
    ASSERT_TRUE(again);
    window.settle.watch(again->model());
    EXPECT_NE(QString::number(again->model().identity()), number);
}

// Writing the setting reaches the model within the same call, so the panel is checked right after
// each write. The wait for the clock comes first because a model that has not started yet has no
// panel to compare.
TEST(CameraStationRootView, TheVideoStatusSettingReachesTheModel)
{
    const QString statusKey = CameraStationSettings::showVideoStatusWindow.key();
    CameraWindow::defaults().remove(statusKey);
    CameraWindow window;
    CameraStationModel &model = window.root->model();
    ASSERT_TRUE(waitFor([&] { return model.elapsedTimer() != nullptr; }));
    EXPECT_TRUE(model.statusPanel()) << "open by default";
    CameraWindow::defaults().set(statusKey, false);
    EXPECT_FALSE(model.statusPanel());
    CameraWindow::defaults().set(statusKey, true);
    EXPECT_TRUE(model.statusPanel());
    CameraWindow::defaults().remove(statusKey);
}

// The model's flag and the sheet follow each other in both directions: setting the flag opens the
// sheet, rejecting the sheet clears the flag, and clearing the flag closes the sheet.
TEST(CameraStationRootView, TheCustomerEntryShowsAsASheetOfTheFullWindow)
{
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.hasToolbar(); }));
    // The sheet on screen, if any.
    const auto sheet = [&]() -> QDialog * {
        // The search goes by visibility as well as name, so a dialog that has been closed but is
        // still a child of the window is not taken for an open sheet.
        for (QDialog *dialog : window.station->findChildren<QDialog *>(QStringLiteral("customerEntryDialog"))) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    };
    window.root->model().setShowEntrySheet(true);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    // The operator's Cancel ends the request.
    sheet()->reject();
    // The flag falls together with the rejection. Were it to stay set, the next
    // setShowEntrySheet(true) would be no change and no sheet would appear.
    EXPECT_FALSE(window.root->model().showEntrySheet());
    ASSERT_TRUE(waitFor([&] { return !sheet(); }));

    // A request that ends elsewhere takes the sheet down.
    window.root->model().setShowEntrySheet(true);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    window.root->model().setShowEntrySheet(false);
    ASSERT_TRUE(waitFor([&] { return !sheet(); }));
}

// The record view's ground follows the appearance: opaque grey (white level
// 0.23) in a dark one, the window's own (nothing drawn) in a light one.
TEST(CameraStationRootView, TheRecordViewIsGreyInADarkAppearanceAndClearInALightOne)
{
    // The two palettes are opposites in window and text lightness: 45 behind 230 for dark, 239
    // behind black for light. They are set by hand so the result does not depend on the desktop's
    // theme.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    const QColor grey = QColor::fromRgbF(0.23f, 0.23f, 0.23f);
    EXPECT_EQ(CameraStationRootView::recordViewBackground(dark), grey);
    EXPECT_EQ(CameraStationRootView::recordViewBackground(light), std::nullopt);

    CameraWindow window;
    ASSERT_TRUE(window.root);
    QWidget *record = window.root->recordView();
    // The second round goes from light back to dark, so a background that is set up once and not
    // restored would fail there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window.root->setPalette(dark);
        EXPECT_TRUE(record->autoFillBackground());
        EXPECT_EQ(record->palette().color(QPalette::Window), grey);
        window.root->setPalette(light);
        // Without auto-fill the widget paints no ground of its own and the window's shows through,
        // so its palette colour need not be checked here.
        EXPECT_FALSE(record->autoFillBackground());
    }
}
