/*
 * Hosts the station window's content: a record view with the live picture on one face of a flip
 * container, the settings pane on the other, and the size-dependent pieces around them. Once
 * mounted in a main window, a resize leads to one deferred recompute, which sorts the window into
 * full, compact or mini. The view's own layouts change at once and the window's chrome, toolbar
 * and fitting follow a turn later, so two fields hold the current class and the applied one.
 * Model, job and navigation signals are routed from here to the prompts and small-window texts.
 * Showing the view starts the model's task and leaving the screen stops the model.
 */
#include "CameraStation/CameraStationRootView.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Compact/CompactOverlay.h"
#include "CameraStation/Compact/MiniPictureSize.h"
#include "CameraStation/Compact/MiniStationBar.h"
#include "CameraStation/Compact/OpacityTransition.h"
#include "CameraStation/Compact/WindowMoveDrag.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Compact/CornerCloseButton.h"
#include "CameraStation/Window/CameraSettingsPane.h"
#include "Jobs/RecordingJobs.h"
#include "CameraStation/Window/CustomerEntrySheet.h"
#include "CameraStation/Window/FlipContainer.h"
#include "CameraStation/Window/FullStationLayout.h"
#include "CameraStation/Window/PreviewWindowFitter.h"
#include "CameraStation/Window/PromptRoutingCarrier.h"
#include "CameraStation/Window/StationMenus.h"
#include "CameraStation/Window/StationToolbar.h"
#include "CameraStation/Window/TrimSheet.h"
#include "CameraStation/Window/TrimSheetPresenter.h"
#include "Common/EncoderCheck.h"
#include "Common/StandalonePromptPanel.h"
#include "Common/StandalonePrompts.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"
#include "Common/StationResizeGrip.h"
#include "Common/StationRootVisibility.h"
#include "CameraStation/Window/TitleBarDrag.h"
#include "Common/TrafficLightCloseX.h"
#include "Common/WindowAccessor.h"
#include "Common/KioskWindow.h"
#include "Common/CameraStationSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/UserDefaults.h>

#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilUIKit/SheetPlacement.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHideEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quil {

namespace {

void logCamera(const QString &line)
{
    Log::shared().info("camera", line);
}

// One size check at a time for the one station window: any number of resizes
// within a turn lead to one recompute.
bool g_sizeCheckScheduled = false;

// Width first, then height, for log lines: a QSize of 640 by 480 reads 640×480.
QString sizeText(QSize size)
{
    return QString::number(size.width()) + QStringLiteral("×") + QString::number(size.height());
}

} // namespace

// Builds the parts that need no window yet; whatever depends on the main window waits for mount().
// The layout exists before the fitter and the signal connections because they refer to it, and the
// close callback is copied into the close buttons from the member, since the argument has already
// been moved from.
CameraStationRootView::CameraStationRootView(std::unique_ptr<CameraStationModel> model, CloseWindow closeWindow,
                                             QWidget *parent)
    : QWidget(parent)
    , m_defaults(StandardDefaults::shared())
    , m_model(std::move(model))
    , m_closeWindow(std::move(closeWindow))
    , m_closeX(std::make_unique<TrafficLightCloseX>(QStringLiteral("Quit QuilVideo"), std::nullopt, m_closeWindow))
{
    CornerCloseButton::shared().setCloseWindow(m_closeWindow);
    setObjectName(QStringLiteral("cameraStationRootView"));
    // The floor has to stay low enough for the mini shapes, because this view fills the window in
    // the small classes too.
    setMinimumSize(140, 40);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_recordView = new QWidget;
    m_recordView->setObjectName(QStringLiteral("recordView"));
    auto *recordLayout = new QVBoxLayout(m_recordView);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    recordLayout->setSpacing(10);
    m_layout = new FullStationLayout(*m_model, RecordingJobs::shared(), m_recordView);
    recordLayout->addWidget(m_layout);
    // In the full class the live picture carries the station menu; its controls panel carries none.
    QWidget *picture = m_layout->livePicture();
    picture->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(picture, &QWidget::customContextMenuRequested, this, [this, picture](const QPoint &at) {
        // The overlays carry the menu in the smaller classes.
        if (m_sizeClassState == StationSizeClass::full)
            popUpStationMenu(picture, at);
    });
    m_flip = new FlipContainer(m_recordView, this);
    layout->addWidget(m_flip);

    m_fitter = new PreviewWindowFitter(this);
    connect(m_layout, &FullStationLayout::videoSlotChanged, m_fitter, &PreviewWindowFitter::updateSlot);
    connect(m_layout, &FullStationLayout::videoRectChanged, this,
            [](QRect rect) { CornerCloseButton::shared().setVideoRectInWindow(rect); });
    connect(m_fitter, &PreviewWindowFitter::gripShownChanged, this, [this] { updateGrip(true); });
    // Until a new size class is applied, the fitter's switches are the old
    // class's: a fit by them would shape the window for a layout it no longer has.
    m_fitter->setWaitsWhile([this] {
        QWidget *window = CompactStation::stationWindow();
        if (!window || window != this->window())
            return false;
        // Two gaps are covered: the class is already decided but applySizeClass has not run, or
        // the window has been resized and recomputeSizeClass has not yet decided. With full
        // applied and compact decided, for instance, the first test holds the fitter back until
        // the next turn.
        return m_appliedSizeClass != m_sizeClassState ||
               CompactStation::sizeClass(QSizeF(window->geometry().size()), m_sizeClassState) != m_sizeClassState;
    });

    PromptRoutingCarrier::Sources sources = PromptRoutingCarrier::stationSources();
    // Turns the model's question into the prompt code's own type, field by field. It is read
    // afresh on each call, so no stale copy is held here.
    sources.confirmation = [this]() -> std::optional<OperatorPrompt::Confirmation> {
        const auto confirmation = m_model->confirmation();
        if (!confirmation)
            return std::nullopt;
        return OperatorPrompt::Confirmation{confirmation->id, confirmation->title, confirmation->message,
                                            confirmation->confirmTitle, confirmation->onConfirm};
    };
    // A late answer clears only the question it belongs to.
    sources.clearConfirmation = [this](const QUuid &id) {
        if (m_model->confirmation() && m_model->confirmation()->id == id)
            m_model->setConfirmation(std::nullopt);
    };
    sources.entryContent = [this] { return new CustomerEntrySheet(*m_model); };
    sources.cancelEntry = [this] { m_model->setShowEntrySheet(false); };
    sources.stationBusy = [this] {
        return PromptRouting::stationIsBusy(m_model->capture().isRecording(), RecordingJobs::shared().snapshot());
    };
    // Captures a copy of the busy test, not a reference to sources, because sources is moved into
    // the carrier just below and the local goes out of scope with the constructor.
    sources.encoderPrompt = [busy = sources.stationBusy] {
        return EncoderCheck::shared().prompt(busy() ? EncoderCheck::Busy::Yes : EncoderCheck::Busy::No);
    };
    m_prompts = new PromptRoutingCarrier(std::move(sources), StandalonePrompts::shared(), this);
    m_prompts->setInWindowPresenter([this](const PromptRouting::InWindow &inWindow) { presentEntrySheet(inWindow.entrySheet); });
    // One slot serves every trigger: updatePrompts reads the whole situation again, so it does not
    // matter which signal came or in what order. A new input to the routing needs both a field
    // there and a connection here.
    const auto routeAgain = [this] { updatePrompts(); };
    connect(m_model.get(), &CameraStationModel::showEntrySheetChanged, this, routeAgain);
    connect(m_model.get(), &CameraStationModel::confirmationChanged, this, routeAgain);
    connect(&RecordingJobs::shared(), &RecordingJobs::snapshotChanged, this, routeAgain);
    connect(&RecordingJobs::shared(), &RecordingJobs::interruptedNoticeChanged, this, routeAgain);
    connect(&EncoderCheck::shared(), &EncoderCheck::alertPendingChanged, this, routeAgain);
    connect(&EncoderCheck::shared(), &EncoderCheck::problemChanged, this, routeAgain);
    connect(&StationNavigation::shared(), &StationNavigation::stationWindowHiddenChanged, this, routeAgain);
    connect(&StationNavigation::shared(), &StationNavigation::stationCompactChanged, this, routeAgain);

    m_miniPictureOnRight = m_defaults.boolValue(QString::fromLatin1(kMiniPictureOnRightKey), false);
    m_miniPictureAtBottom = m_defaults.boolValue(QString::fromLatin1(kMiniPictureAtBottomKey), false);
    // The overlay sits on the video area and the mini bar on the record view without a layout to
    // size them; eventFilter copies the sizes across.
    m_recordView->installEventFilter(this);
    m_layout->videoArea()->installEventFilter(this);
    const auto refreshTexts = [this] { refreshSmallTexts(); };
    connect(&m_model->capture(), &CaptureController::isSessionRunningChanged, this, refreshTexts);
    connect(m_model.get(), &CameraStationModel::statusTextChanged, this, refreshTexts);
    connect(&RecordingJobs::shared(), &RecordingJobs::statusLineChanged, this, refreshTexts);
    connect(&m_model->defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::systemReadyMessage.key())
            refreshSmallTexts();
    });
    // The mini picture keeps the picture's ratio (the layout reads the new one first).
    connect(&m_model->capture(), &CaptureController::appliedChanged, this,
            [this] { updateMiniPicture(std::chrono::milliseconds(0)); });

    m_resizeGrip = new StationResizeGrip(this);
    updateGrip(false);
    updateRecordViewBackground();
    new WindowAccessor(this, [this](QWidget *window) { return mount(window); });

    // A take that starts closes the settings; the Video Status setting waits for the take's end.
    connect(&m_model->capture(), &CaptureController::isRecordingChanged, this, [this] {
        if (m_model->capture().isRecording())
            setShowingSettings(false);
        else if (m_model->statusPanelChangePending())
            m_model->statusPanelSettingChanged();
    });
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::showVideoStatusWindow.key())
            m_model->statusPanelSettingChanged();
    });
    // The tab is stored before the settings open, because a pane built for the first time takes
    // its tab from settingsTab(). If the settings are already showing, the request just changes
    // the tab.
    connect(&StationNavigation::shared(), &StationNavigation::settingsRequestChanged, this, [this] {
        setSettingsTab(StationNavigation::shared().settingsRequestUploads() ? SettingsTab::uploads : SettingsTab::pref);
        if (!m_showingSettings)
            setShowingSettings(true);
    });
}

CameraStationRootView::~CameraStationRootView()
{
    // Destroyed without being hidden first (the window itself goes): the station stops all the same.
    disappear();
    // disappear() returns early when the view has already left the screen, so a toolbar built
    // after that would still be here. Otherwise the tracked pointer is null by now and the delete
    // does nothing.
    delete m_toolbar.data();
}

StationToolbar *CameraStationRootView::toolbar() const
{
    return m_toolbar;
}

CameraSettingsPane *CameraStationRootView::settingsPane() const
{
    return m_pane;
}

// The stored value is the single source for the tab; neither this view nor its callers keep a
// copy. A missing or unrecognised value reads as the pref tab.
CameraStationRootView::SettingsTab CameraStationRootView::settingsTab() const
{
    return CameraSettingsTabs::tabFromRaw(m_defaults.stringValue(QString::fromLatin1(kLastSettingsTabKey)))
        .value_or(SettingsTab::pref);
}

void CameraStationRootView::setSettingsTab(SettingsTab tab)
{
    // A missing value already reads as pref, so comparing tabs alone would skip writing a first
    // explicit choice of pref. The validity test makes sure that choice is stored.
    if (settingsTab() != tab || !m_defaults.value(QString::fromLatin1(kLastSettingsTabKey)).isValid())
        m_defaults.set(QString::fromLatin1(kLastSettingsTabKey), CameraSettingsTabs::rawValue(tab));
    if (m_pane)
        m_pane->setTab(tab);
    if (m_toolbar)
        m_toolbar->setSettingsShown(m_showingSettings, tab);
}

// Flips between the record view and the settings, and is the one place that changes
// m_showingSettings. The toolbar, the menu, navigation requests and a starting take come through
// here; asking for the state already shown does nothing, which also keeps the remembered frame
// from being overwritten by a second request.
void CameraStationRootView::setShowingSettings(bool shown)
{
    if (shown == m_showingSettings)
        return;
    // The settings are shown at full size. The small window's frame has to be read before growing,
    // since afterwards the geometry is the large one. Opened from full, nothing is remembered and
    // closing leaves the window as it is.
    if (shown && m_sizeClassState != StationSizeClass::full) {
        QWidget *window = CompactStation::stationWindow();
        m_preSettingsFrame = window ? std::optional<QRect>(window->geometry()) : std::nullopt;
        CompactStation::growToFull(QStringLiteral("Settings"));
    }
    m_showingSettings = shown;
    if (shown) {
        // The pane is built on first use and then kept as the back face; later openings just bring
        // its tab up to date.
        if (!m_pane) {
            m_pane = new CameraSettingsPane(settingsTab(), m_defaults);
            m_flip->setBack(m_pane);
        } else {
            m_pane->setTab(settingsTab());
        }
    }
    m_flip->setFlipped(shown, FlipContainer::Animation::Animated);
    // The window follows the picture only while the record view shows.
    m_fitter->setActive(!shown);
    if (m_toolbar)
        m_toolbar->setSettingsShown(shown, settingsTab());
    updateTitle();
    updateGrip(false);
    if (!shown && m_preSettingsFrame) {
        // Copied and cleared before the delay, so the frame is used once: closing the settings
        // after a later opening from full must not shrink the window to an old size.
        const QRect frame = *m_preSettingsFrame;
        m_preSettingsFrame.reset();
        QTimer::singleShot(kFrameRestoreDelayMs, this, [this, frame] { restoreFrame(frame); });
    }
}

// Puts back the frame the window had before the settings enlarged it. The return to compact or
// mini is not set here: the shrinking window goes through resizeEvent and recomputeSizeClass like
// a resize by hand.
void CameraStationRootView::restoreFrame(QRect frame)
{
    QWidget *window = CompactStation::stationWindow();
    if (!window)
        return;
    if (window->isFullScreen() || ReduceMotion::shared().isOn()) {
        window->setGeometry(frame);
    } else {
        // The window is the animation's parent, so an animation still running when the window is
        // destroyed goes with it instead of writing to a dead target.
        auto *animation = new QPropertyAnimation(window, "geometry", window);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    logCamera(QStringLiteral("Back from Settings: window restored to ") + sizeText(frame.size()));
}

// First half of a class change: records the class and swaps the view's own layers now, leaving the
// window's chrome to applySizeClass. The field is set first because updateSmallLayouts and what it
// calls read it. The deferred call reads the field again too, so going from full to compact to
// mini within one turn applies mini twice and compact not at all.
void CameraStationRootView::setSizeClassState(StationSizeClass sizeClass, Transition transition)
{
    if (m_sizeClassState == sizeClass)
        return;
    m_sizeClassState = sizeClass;
    updateSmallLayouts(transition);
    // One turn later: the window's reactions to its size settle first.
    QTimer::singleShot(0, this, [this] { applySizeClass(m_sizeClassState); });
}

// Second half of a class change, working on the window itself: chrome, close buttons, toolbar and
// fitter. It can run again for the same class without harm, which happens when several changes
// fall into one turn. Without a station window it stops before m_appliedSizeClass is set, so that
// field does not claim chrome that was not applied.
void CameraStationRootView::applySizeClass(StationSizeClass sizeClass)
{
    StationNavigation &navigation = StationNavigation::shared();
    if (navigation.stationCompact() != (sizeClass != StationSizeClass::full))
        navigation.setStationCompact(sizeClass != StationSizeClass::full);
    // The grab offset belongs to the window shape in which the drag began. Dropping it makes a
    // drag still under way measure a new one at its next move.
    m_moveGrab.reset();
    if (auto *layout = qobject_cast<QVBoxLayout *>(m_recordView->layout()))
        layout->setSpacing(sizeClass == StationSizeClass::full ? 10 : 0);
    QWidget *window = CompactStation::stationWindow();
    CornerCloseButton::shared().attach(window, sizeClass == StationSizeClass::mini);
    if (!window)
        return;
    logCamera(QStringLiteral("Station size: ") + rawValue(sizeClass) + QStringLiteral(" at ") + sizeText(window->frameGeometry().size()));
    CompactStation::applyChrome(sizeClass, window);
    m_closeX->setSuppressed(sizeClass != StationSizeClass::full);
    m_layout->setSizeClass(sizeClass);
    if (m_toolbar)
        m_toolbar->setVisible(sizeClass == StationSizeClass::full);
    if (sizeClass == StationSizeClass::full) {
        // The full class needs a toolbar. If there is one, the close button is attached straight
        // away; if not, a rebuild is started and attaches the button itself once its check has
        // run.
        if (auto *main = qobject_cast<QMainWindow *>(window); main && m_toolbar)
            m_closeX->attach(main);
        else if (main && !m_toolbarRebuildPending)
            startToolbarRebuild(main);
    }
    // Marked as applied before the fitter's switches are set and before updateFitterHeightRule
    // asks for a fit. Set any later, the waiting test given to the fitter would still see two
    // different classes during that fit.
    m_appliedSizeClass = sizeClass;
    m_fitter->setSkipsFit(sizeClass == StationSizeClass::mini);
    m_fitter->setFitsWidthToHeight(sizeClass == StationSizeClass::compact);
    updateFitterHeightRule();
}

// Connects the view to its main window and reports whether that worked; a window that is not a
// QMainWindow is turned down with false. It may run more than once: the toolbar, the trim
// presenter and the opening classification each have a guard, while the attachments are simply
// made again.
bool CameraStationRootView::mount(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main)
        return false;
    KioskWindow::handBackKioskWindow(main, QStringLiteral("Camera Station mounted"), StandardDefaults::shared());
    CompactStation::setWindow(main);
    // A frameless window is in a small class, where no toolbar is shown, so none is built for it
    // here. applySizeClass starts the rebuild when the window reaches full.
    const bool titled = !main->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (!m_toolbar && titled && !m_toolbarRebuildPending)
        startToolbarRebuild(main);
    m_fitter->attach(main);
    TitleBarDrag::registerWindow(main);
    m_closeX->attach(main);
    m_prompts->setWindow(main);
    if (!m_trim) {
        // Dismissed untrimmed, the sheet's own job goes on without a trimmed movie.
        m_trim = new TrimSheetPresenter(RecordingJobs::shared(), main,
                                        [this](QUuid jobID) { m_model->trimSheetDismissed(jobID, std::nullopt); }, this);
    }
    // Until this flag is set, resizeEvent schedules no size checks, so the opening size is judged
    // here and not by the first layout passes.
    if (!m_initialSizeSettled) {
        // The opening classification, once per root view; later sizes come through setSizeClassState.
        m_initialSizeSettled = true;
        const QSize frame = main->geometry().size();
        // There is no earlier class at this point, so the size is judged as if the window came
        // from full, and the stacked test below starts from not stacked in the same way.
        const StationSizeClass opening = CompactStation::sizeClass(QSizeF(frame), StationSizeClass::full);
        // The frame size and class are stored before updateSmallLayouts, because the mini
        // picture's size and place are worked out from these fields.
        m_windowFrameSize = frame;
        m_sizeClassState = opening;
        CompactStation::setCurrentSizeClass(opening);
        m_miniStacked = CompactStation::miniStacked(QSizeF(frame), m_layout->aspect(), false);
        updateSmallLayouts(Transition::Immediate);
        logCamera(QStringLiteral("Station opens ") + rawValue(opening) + QStringLiteral(" at ") + sizeText(frame));
        QTimer::singleShot(0, this, [this] { applySizeClass(m_sizeClassState); });
    }
    return true;
}

// Replaces the toolbar in three steps: mark the rebuild as pending, build on the next turn, then
// check after a delay and clear the mark. Both timers belong to this view, so neither fires after
// it is destroyed.
void CameraStationRootView::startToolbarRebuild(QMainWindow *window)
{
    // Set at once and not in the timer, since mount() and applySizeClass can both find no toolbar
    // within the same turn and would otherwise queue two rebuilds.
    m_toolbarRebuildPending = true;
    // The window may be destroyed before either timer fires; the tracked pointer then reads null
    // and the steps that need a window are skipped.
    QPointer<QMainWindow> target(window);
    QTimer::singleShot(0, this, [this, target] {
        if (!target) {
            m_toolbarRebuildPending = false;
            return;
        }
        ++m_toolbarGeneration;
        logCamera(QStringLiteral("Window had no toolbar — rebuilding it (generation ") + QString::number(m_toolbarGeneration) +
                  QStringLiteral(")"));
        delete m_toolbar.data();
        StationToolbar::Actions actions;
        actions.setShowingSettings = [this](bool shown) { setShowingSettings(shown); };
        actions.chooseTab = [this](SettingsTab tab) { setSettingsTab(tab); };
        actions.openUploads = [this] {
            setSettingsTab(SettingsTab::uploads);
            setShowingSettings(true);
        };
        m_toolbar = new StationToolbar(m_toolbarGeneration, m_defaults, std::move(actions), target);
        m_toolbar->setSettingsShown(m_showingSettings, settingsTab());
        // The class may have changed since the rebuild was asked for, so visibility follows the
        // current class and not the one that started it.
        m_toolbar->setVisible(m_sizeClassState == StationSizeClass::full);
        target->addToolBar(Qt::TopToolBarArea, m_toolbar);
        QTimer::singleShot(kToolbarCheckDelayMs, this, [this, target] {
            // The toolbar counts as present if it still exists and still has the main window as
            // its parent. The outcome is logged and does not start another try.
            const bool present = target && m_toolbar && m_toolbar->parentWidget() == target;
            logCamera(QStringLiteral("Toolbar after rebuild: ") +
                      (present ? QString::number(m_toolbar->actions().size()) + QStringLiteral(" items") : QStringLiteral("still none")));
            if (target)
                m_closeX->attach(target);
            m_toolbarRebuildPending = false;
        });
    });
}

// Builds a fresh menu from the state at this moment, so ticks and enabled items need no updating
// later. The chosen action works on live state: the window is looked up again when an item is
// picked, since it may have gone while the menu was open.
QMenu *CameraStationRootView::makeStationMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("stationMenu"));
    StationMenus::State state;
    state.isRecording = m_model->capture().isRecording();
    state.isSessionRunning = m_model->capture().isSessionRunning();
    state.sizeClass = m_sizeClassState;
    state.miniStacked = m_miniStacked;
    state.showStatusPanel = CameraStationSettings::showVideoStatusWindow.read(m_defaults);
    state.miniPictureAtBottom = m_miniPictureAtBottom;
    state.miniPictureOnRight = m_miniPictureOnRight;
    StationMenus::fill(menu, StationMenus::stationMenu(state), [this](StationMenus::Item item) {
        switch (item) {
        case StationMenus::Item::toggleRecording:
            m_model->toggleRecording();
            break;
        case StationMenus::Item::cancelTake:
            m_model->cancelTake();
            break;
        case StationMenus::Item::picturePosition:
            swapMiniPicture();
            break;
        case StationMenus::Item::full:
            CompactStation::growToFull(QString::fromUtf8(StationMenus::kMenuFullReason));
            break;
        case StationMenus::Item::compact:
            if (QWidget *window = CompactStation::stationWindow())
                CompactStation::shrinkToCompact(window);
            break;
        case StationMenus::Item::mini:
            if (QWidget *window = CompactStation::stationWindow())
                CompactStation::shrinkToMini(window);
            break;
        case StationMenus::Item::videoStatus:
            // Writes the setting and nothing more. The model learns of it through the
            // constructor's connection to m_defaults, the same way as for a change made elsewhere.
            m_defaults.set(CameraStationSettings::showVideoStatusWindow.key(),
                           !CameraStationSettings::showVideoStatusWindow.read(m_defaults));
            break;
        case StationMenus::Item::settings:
            setShowingSettings(true);
            break;
        default:
            break;
        }
    });
    return menu;
}

void CameraStationRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (StationRootVisibility::of(*event) == StationRootVisibility::Change::comesOnScreen)
        appear();
}

// Hiding has several meanings. Going to the tray keeps the model running, so a recording can go
// on; leaving the screen shuts the station down; a hide that comes from the window system is
// ignored.
void CameraStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    switch (StationRootVisibility::of(*event)) {
    case StationRootVisibility::Change::hiddenToTray:
        logCamera(QStringLiteral("Camera root disappeared while hidden — kept running, model ") + modelNumber());
        return;
    case StationRootVisibility::Change::leavesScreen:
        disappear();
        return;
    case StationRootVisibility::Change::comesOnScreen:
    case StationRootVisibility::Change::windowSystem:
        return;
    }
}

void CameraStationRootView::appear()
{
    // Lets a later disappear() do its work again, as it runs once per appearance.
    m_gone = false;
    StationNavigation::shared().setCameraStationShown(true);
    logCamera(QStringLiteral("Camera root appeared, model ") + modelNumber());
    QTimer::singleShot(0, this, [this] {
        // The Camera Station shows its settings inside its own window.
        StationNavigation::closeSettingsWindowForCamera();
        updateTitle();
    });
    updateGrip(false);
    // Showing the view again must not start a second task beside the first, so the mark is set
    // before the task is launched. An error thrown by the task ends in the log here.
    if (!m_startTaskRun) {
        m_startTaskRun = true;
        updatePrompts();
        m_startTask.start([this](CancelToken token) { return runStartTask(token); }, [this](std::exception_ptr error) {
            Log::shared().error("camera", QStringLiteral("Camera root task failed: ") + AsyncTask::describe(error) +
                                              QStringLiteral(", model ") + modelNumber());
        });
    }
}

QCoro::Task<> CameraStationRootView::runStartTask(CancelToken token)
{
    logCamera(QStringLiteral("Camera root task, model ") + modelNumber());
    co_await m_model->start(token);
}

QString CameraStationRootView::modelNumber() const
{
    return QString::number(m_model->identity());
}

// Takes the station off screen: window chrome, close buttons, fitter, navigation state, model and
// toolbar. Both hideEvent and the destructor call it, in some cases one after the other, and
// m_gone makes the second call do nothing.
void CameraStationRootView::disappear()
{
    if (m_gone)
        return;
    m_gone = true;
    // The window can outlive this view, so a compact or mini window gets its full chrome back
    // before the view lets go of it.
    if (auto *main = qobject_cast<QMainWindow *>(CompactStation::stationWindow()); main && m_sizeClassState != StationSizeClass::full)
        CompactStation::applyChrome(StationSizeClass::full, main);
    // Detached before it is shown again: the window may be in its destructor already.
    m_closeX->detach();
    m_closeX->setSuppressed(false);
    CornerCloseButton::shared().detach();
    m_fitter->stopGrip();
    logCamera(QStringLiteral("Camera root disappeared, model ") + modelNumber());
    StationNavigation::shared().setCameraStationShown(false);
    m_model->stop();
    // The tracked pointer turns null by itself after this, so other methods testing m_toolbar see
    // that it is gone.
    delete m_toolbar.data();
}

void CameraStationRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_initialSizeSettled && !g_sizeCheckScheduled) {
        g_sizeCheckScheduled = true;
        // Not tied to this view: a view that goes within the turn must still
        // clear the flag, or no later station window is ever measured again.
        QTimer::singleShot(0, [view = QPointer<CameraStationRootView>(this)] {
            g_sizeCheckScheduled = false;
            if (view)
                view->recomputeSizeClass();
        });
    }
    // Keeps the grip 9 pixels in from the right and bottom edges: in an 800 by 600 view a 16 by 16
    // grip lands at 775, 575. It is raised because overlays created later would otherwise cover
    // it.
    m_resizeGrip->move(width() - m_resizeGrip->width() - 9, height() - m_resizeGrip->height() - 9);
    m_resizeGrip->raise();
    // The compact caption depends on this view's height, so a resize can show or hide it without
    // any text having changed.
    refreshSmallTexts();
}

// Sorts the window by its present size and passes on what changed. It works on the whole window's
// size, not this view's, and does nothing unless the station window is the one holding this view.
void CameraStationRootView::recomputeSizeClass()
{
    QWidget *window = CompactStation::stationWindow();
    if (!window || window != this->window())
        return;
    const QSize frame = window->geometry().size();
    const bool frameChanged = frame != m_windowFrameSize;
    // Stored before the class and stacking changes below, because updateMiniPicture and
    // miniBarArrangement size the picture from this field.
    m_windowFrameSize = frame;
    // The opening classification is never animated, nor is a window off screen.
    const bool animated = window->isVisible() && m_initialSizeSettled;
    const StationSizeClass sizeClass = CompactStation::sizeClass(QSizeF(frame), m_sizeClassState);
    if (sizeClass != m_sizeClassState)
        setSizeClassState(sizeClass, animated ? Transition::Animated : Transition::Immediate);
    CompactStation::setCurrentSizeClass(sizeClass);
    const bool stacked = CompactStation::miniStacked(QSizeF(frame), m_layout->aspect(), m_miniStacked);
    // setMiniStacked already lays out the picture again, so a plain size change needs its own
    // update just when the stacking stays the same.
    if (stacked != m_miniStacked)
        setMiniStacked(stacked, animated && sizeClass == StationSizeClass::mini ? Transition::Animated : Transition::Immediate);
    else if (frameChanged)
        updateMiniPicture(std::chrono::milliseconds(0));
    // Covers a toolbar that became visible without a class change, which applySizeClass would not
    // come round to hide.
    if (sizeClass != StationSizeClass::full && m_toolbar && m_toolbar->isVisible())
        m_toolbar->hide();
}

void CameraStationRootView::setMiniStacked(bool stacked, Transition transition)
{
    m_miniStacked = stacked;
    updateMiniPicture(transition == Transition::Animated ? kMiniLayoutAnimation : std::chrono::milliseconds(0));
    // Deferred like applySizeClass, so the window's own reactions to the resize come before the
    // height rule and the fit it asks for.
    QTimer::singleShot(0, this, [this] { updateFitterHeightRule(); });
}

void CameraStationRootView::updateFitterHeightRule()
{
    // The layouts take in the class's changes (tool bar, spacing, chrome) on
    // posted requests; the fit below must read the slot they leave.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The height is derived from the width in the stacked mini shape alone. Elsewhere an empty
    // rule removes an earlier one, and the fit goes by the switches set for the class.
    if (m_sizeClassState != StationSizeClass::mini || !m_miniStacked) {
        m_fitter->setHeightForWidth({});
        m_fitter->fit();
        return;
    }
    m_fitter->setHeightForWidth([this, rule = PreviewWindowFitter::stackedMiniRule(m_layout->aspect())](int width) {
        // The rule is taken away a turn after the window leaves the stacked
        // mini shape, and a fit may come first: keeping the height does nothing.
        QWidget *window = CompactStation::stationWindow();
        if (!window)
            return rule(width);
        const QSizeF frame(window->geometry().size());
        const bool stillStacked = CompactStation::sizeClass(frame, m_sizeClassState) == StationSizeClass::mini &&
                                  CompactStation::miniStacked(frame, m_layout->aspect(), m_miniStacked);
        // Handing back the present height makes the requested size equal to the current one. A
        // window just pulled wide enough to be compact is therefore not squeezed back to the mini
        // height before this rule is removed.
        return stillStacked ? rule(width) : PreviewWindowFitter::currentFrame(window).height();
    });
    m_fitter->fit();
}

QString CameraStationRootView::miniReadyText(bool isSessionRunning, const QString &systemReadyMessage)
{
    return isSessionRunning ? systemReadyMessage : QStringLiteral("Waiting for the camera");
}

// Picks the one line shown in the compact window. A status text wins unless it is empty or merely
// repeats the ready message, which the overlay receives separately as its ready text. With the
// status equal to the ready message and a job line present, the job line is shown; with neither,
// there is no caption.
std::optional<QString> CameraStationRootView::compactCaption(const QString &statusText, const QString &systemReadyMessage,
                                                             const std::optional<QString> &jobsStatusLine)
{
    if (!statusText.isEmpty() && statusText != systemReadyMessage)
        return statusText;
    return jobsStatusLine;
}

// Below the minimum height the caption is dropped; exactly at the minimum it is still shown.
std::optional<QString> CameraStationRootView::shownCompactCaption(int contentHeight, const std::optional<QString> &caption)
{
    return contentHeight >= kCompactCaptionMinimumHeight ? caption : std::nullopt;
}

// Stacked and strip shapes each use their own flag: stacked reads pictureAtBottom, the strip reads
// pictureOnRight, and the other is ignored. A strip with pictureOnRight set gives vertical
// centring at the trailing edge, whatever pictureAtBottom says.
Qt::Alignment CameraStationRootView::miniPictureAlignment(StationSizeClass sizeClass, bool miniStacked, bool pictureAtBottom,
                                                          bool pictureOnRight)
{
    if (sizeClass != StationSizeClass::mini)
        return Qt::AlignCenter;
    if (miniStacked)
        return Qt::AlignHCenter | (pictureAtBottom ? Qt::AlignBottom : Qt::AlignTop);
    return Qt::AlignVCenter | (pictureOnRight ? Qt::AlignTrailing : Qt::AlignLeading);
}

// Rounds to whole pixels instead of cutting off, so 119.6 becomes 120. The layout and the mini bar
// both take their size from here, which keeps the bar's gap and the picture equal.
QSize CameraStationRootView::miniPictureSize(QSize frame, double aspect, bool stacked)
{
    const QSizeF size = MiniPictureSize::forWindow(QSizeF(frame), aspect, stacked);
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

CompactOverlay *CameraStationRootView::compactOverlay() const
{
    return m_overlay;
}

MiniStationBar *CameraStationRootView::miniBar() const
{
    return m_miniBar;
}

// Brings the view's own layers in line with m_sizeClassState: the overlay exists in compact, the
// bar in mini, neither in full. Calling it again for the same class creates nothing new, since the
// pointers are tested as well as the class.
void CameraStationRootView::updateSmallLayouts(Transition transition)
{
    const auto fade = transition == Transition::Animated ? kSizeClassAnimation : std::chrono::milliseconds(0);
    // The video area follows the class at once; the window's chrome one turn later.
    m_layout->setSizeClass(m_sizeClassState);
    if (m_sizeClassState == StationSizeClass::compact && !m_overlay) {
        CompactOverlay::Actions actions;
        actions.close = [this] { m_closeWindow(CompactStation::stationWindow()); };
        actions.full = [] { CompactStation::growToFull(QStringLiteral("compact window's full-size button")); };
        QWidget *area = m_layout->videoArea();
        m_overlay = new CompactOverlay(*m_model, std::move(actions), area);
        // No resize event may come after creation, so the overlay is given the area's size here;
        // eventFilter keeps the two equal from then on.
        m_overlay->setGeometry(area->rect());
        carryWindowMoves(m_overlay);
        m_overlay->raise();
        OpacityTransition::enter(m_overlay, fade);
    } else if (m_sizeClassState != StationSizeClass::compact && m_overlay) {
        OpacityTransition::leave(m_overlay, fade);
        // Dropped as soon as the fade begins, so texts and sizes no longer go to the departing
        // overlay, and a quick return to compact builds a new one instead of reusing it.
        m_overlay = nullptr;
    }
    if (m_sizeClassState == StationSizeClass::mini && !m_miniBar) {
        m_miniBar = new MiniStationBar(m_model.get(), miniBarArrangement(), [this] { swapMiniPicture(); }, m_recordView);
        m_miniBar->setGeometry(m_recordView->rect());
        carryWindowMoves(m_miniBar);
        m_miniBar->raise();
        OpacityTransition::enter(m_miniBar, fade);
    } else if (m_sizeClassState != StationSizeClass::mini && m_miniBar) {
        OpacityTransition::leave(m_miniBar, fade);
        m_miniBar = nullptr;
    }
    updateMiniPicture(std::chrono::milliseconds(0));
    refreshSmallTexts();
}

// In the small classes the frame is gone, so the layer covering the picture stands in for the
// title bar: it opens the station menu and moves the window. Both the overlay and the mini bar get
// this.
void CameraStationRootView::carryWindowMoves(QWidget *carrier)
{
    carrier->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(carrier, &QWidget::customContextMenuRequested, this,
            [this, carrier](const QPoint &at) { popUpStationMenu(carrier, at); });
    new WindowMoveDrag(carrier, [this](QPoint mouse) { dragWindow(mouse); }, [this] { endWindowDrag(); });
}

// popup() returns at once, so the menu has to outlive this call; it deletes itself on closing and
// has this view as parent in case it is still open when the view goes.
void CameraStationRootView::popUpStationMenu(QWidget *carrier, QPoint at)
{
    QMenu *menu = makeStationMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(carrier->mapToGlobal(at));
}

// Sets the picture's size and place in mini and clears them in the other classes, so that full and
// compact lay the picture out themselves. While the view is not visible the duration is dropped to
// zero.
void CameraStationRootView::updateMiniPicture(std::chrono::milliseconds animation)
{
    if (m_sizeClassState != StationSizeClass::mini) {
        m_layout->setMiniPicture(std::nullopt);
        return;
    }
    const FullStationLayout::MiniPicture picture{
        miniPictureSize(m_windowFrameSize, m_layout->aspect(), m_miniStacked),
        miniPictureAlignment(m_sizeClassState, m_miniStacked, m_miniPictureAtBottom, m_miniPictureOnRight)};
    m_layout->setMiniPicture(picture, isVisible() ? animation : std::chrono::milliseconds(0));
    // The bar leaves room for the picture, so it has to hear of a new size or side in the same
    // step.
    if (m_miniBar)
        m_miniBar->setArrangement(miniBarArrangement());
}

// Collects the bar's whole state anew from the fields and the model, so callers hand it over
// complete and need not know what changed.
MiniStationBar::Arrangement CameraStationRootView::miniBarArrangement() const
{
    const QSize picture = miniPictureSize(m_windowFrameSize, m_layout->aspect(), m_miniStacked);
    MiniStationBar::Arrangement arrangement;
    arrangement.thumbnailWidth = picture.width();
    arrangement.thumbnailHeight = picture.height();
    arrangement.readyText = miniReadyText(m_model->capture().isSessionRunning(),
                                          CameraStationModel::systemReadyMessage(m_model->defaults()));
    arrangement.pictureOnRight = m_miniPictureOnRight;
    arrangement.pictureAtBottom = m_miniPictureAtBottom;
    arrangement.stacked = m_miniStacked;
    arrangement.crossing = m_miniSwapCrossing;
    return arrangement;
}

// Sends the current texts to whichever small layer exists; in full there is none and the call does
// nothing. Signals can therefore be connected once, without regard to the class.
void CameraStationRootView::refreshSmallTexts()
{
    if (m_overlay) {
        const QString ready = CameraStationModel::systemReadyMessage(m_model->defaults());
        m_overlay->setReadyText(miniReadyText(m_model->capture().isSessionRunning(), ready));
        m_overlay->setCaption(shownCompactCaption(
            height(), compactCaption(m_model->statusText(), ready, RecordingJobs::shared().statusLine())));
    }
    if (m_miniBar)
        m_miniBar->setArrangement(miniBarArrangement());
}

// Moves the picture to the opposite side: top and bottom when stacked, left and right in the
// strip. The two choices are stored under separate keys, so changing shape and back finds the side
// last chosen for each.
void CameraStationRootView::swapMiniPicture()
{
    // Set before updateMiniPicture, because the arrangement sent to the bar from there carries
    // this mark.
    m_miniSwapCrossing = true;
    if (m_miniStacked) {
        m_miniPictureAtBottom = !m_miniPictureAtBottom;
        m_defaults.set(QString::fromLatin1(kMiniPictureAtBottomKey), m_miniPictureAtBottom);
        logCamera(QStringLiteral("Mini (stacked): picture at the ") +
                  (m_miniPictureAtBottom ? QStringLiteral("bottom") : QStringLiteral("top")));
    } else {
        m_miniPictureOnRight = !m_miniPictureOnRight;
        m_defaults.set(QString::fromLatin1(kMiniPictureOnRightKey), m_miniPictureOnRight);
        logCamera(QStringLiteral("Mini strip: picture on the ") +
                  (m_miniPictureOnRight ? QStringLiteral("right") : QStringLiteral("left")));
    }
    updateMiniPicture(kMiniLayoutAnimation);
    // Each swap ends its own crossing, so a second swap within the time is over with the first's end.
    QTimer::singleShot(kSwapCrossing, this, [this] {
        m_miniSwapCrossing = false;
        if (m_miniBar)
            m_miniBar->setArrangement(miniBarArrangement());
    });
}

void CameraStationRootView::dragWindow(QPoint mouseOnScreen)
{
    QWidget *window = CompactStation::stationWindow();
    if (!window)
        return;
    // By the content's origin, which is the frame's in these frameless classes:
    // Qt goes on counting a frame the window manager has just taken away for
    // a while, and the window would jump by it in mid-drag.
    const QRect content = window->geometry();
    // The first move of a drag fixes where the mouse holds the window; later moves keep that
    // offset. Mouse at 500, 300 and window at 420, 280 give a grab of 80, 20, so a mouse at 510,
    // 305 puts the window at 430, 285.
    if (!m_moveGrab)
        m_moveGrab = mouseOnScreen - content.topLeft();
    window->setGeometry(QRect(mouseOnScreen - *m_moveGrab, content.size()));
}

void CameraStationRootView::endWindowDrag()
{
    // Without this the next drag would reuse the old offset and the window would leap on its first
    // move.
    m_moveGrab.reset();
}

// Watches the record view and the video area. It just observes: events are passed on to the base
// class and not swallowed here.
bool CameraStationRootView::eventFilter(QObject *watched, QEvent *event)
{
    // The video area coming into view switches the fitter on again, unless the settings are open,
    // when the window must not follow the picture.
    if (event->type() == QEvent::Show && watched == m_layout->videoArea()) {
        m_fitter->setActive(!m_showingSettings);
    } else if (event->type() == QEvent::Resize) {
        if (watched == m_recordView && m_miniBar)
            m_miniBar->setGeometry(m_recordView->rect());
        else if (watched == m_layout->videoArea() && m_overlay)
            m_overlay->setGeometry(m_layout->videoArea()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

// The grip shows if the fitter wants it and the settings are closed. The argument says whether the
// change came from the fitter and so may fade; reduced motion overrides that.
void CameraStationRootView::updateGrip(bool gripShownChanged)
{
    // The fitter's own changes fade; the settings' flip hides it at once.
    const bool fade = gripShownChanged && !ReduceMotion::shared().isOn();
    m_resizeGrip->setShown(m_fitter->gripShown() && !m_showingSettings,
                           fade ? StationResizeGrip::Transition::Fade : StationResizeGrip::Transition::Immediate);
}

// Judges dark mode by comparing colours, not by asking the system: a window colour darker than its
// text means dark. Lightness 30 against 230 yields the dark grey, about 59 of 255 per channel; 240
// against 20 yields nothing, and the ordinary background stays.
std::optional<QColor> CameraStationRootView::recordViewBackground(const QPalette &palette)
{
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    if (!dark)
        return std::nullopt;
    return QColor::fromRgbF(0.23f, 0.23f, 0.23f);
}

void CameraStationRootView::updateRecordViewBackground()
{
    // Decided on this view's palette, which the record view's own ground never changes.
    const auto ground = recordViewBackground(palette());
    QPalette palette = m_recordView->palette();
    // In light mode the view's own window colour is written back, so a dark grey from an earlier
    // palette does not linger. The this-> is needed because the local variable hides the palette()
    // method.
    palette.setColor(QPalette::Window, ground.value_or(this->palette().color(QPalette::Window)));
    m_recordView->setPalette(palette);
    m_recordView->setAutoFillBackground(ground.has_value());
}

void CameraStationRootView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The grey is set on the child record view, so it sends no palette change back to this view
    // and the update cannot loop.
    if (event->type() == QEvent::PaletteChange)
        updateRecordViewBackground();
}

// Takes one complete picture of what could need a prompt and hands it to the carrier, which
// decides what to present and where. Nothing is remembered between calls, so calling it more often
// than needed is fine.
void CameraStationRootView::updatePrompts()
{
    PromptRouting::Situation situation;
    situation.showEntrySheet = m_model->showEntrySheet();
    situation.trimDue = PromptRouting::trimDue(RecordingJobs::shared().snapshot());
    if (const auto confirmation = m_model->confirmation())
        situation.confirmation = confirmation->id;
    situation.interruptedNotice = RecordingJobs::shared().interruptedNotice().has_value();
    situation.encoderAlertPending = EncoderCheck::shared().alertPending();
    situation.encoderProblem = EncoderCheck::shared().problem().has_value();
    situation.hidden = StationNavigation::shared().stationWindowHidden();
    situation.compact = StationNavigation::shared().stationCompact();
    m_prompts->update(situation);
}

// Opens or closes the customer entry dialog to match the routing. Repeated calls with the same
// value do nothing, because the dialog pointer tells whether one is up.
void CameraStationRootView::presentEntrySheet(bool shown)
{
    if (shown && !m_entryDialog) {
        auto *dialog = new QDialog(window());
        dialog->setObjectName(QStringLiteral("customerEntryDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        auto *content = new QVBoxLayout(dialog);
        content->addWidget(new CustomerEntrySheet(*m_model, dialog));
        m_entryDialog = dialog;
        // The operator's own dismissal ends the request; one caused by the window going small or hidden does not.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            // Tells the two ways of closing apart. When the routing closes the dialog, the pointer
            // has already been cleared and the handler stops here, leaving the request in the
            // model so the sheet can be presented again later.
            if (m_entryDialog != dialog)
                return;
            m_entryDialog = nullptr;
            // Clearing the request makes the model signal a change, which comes back through
            // updatePrompts. The pointer is already null by then, so the dialog is not closed a
            // second time.
            if (m_prompts->inWindow().entrySheet)
                m_model->setShowEntrySheet(false);
        });
        SheetPlacement::followWindow(dialog);
        dialog->open();
    } else if (!shown && m_entryDialog) {
        QDialog *dialog = m_entryDialog;
        // Has to come before close(), which emits finished while it runs; with the pointer still
        // set, the handler would take this for the operator's own dismissal and drop the request.
        m_entryDialog = nullptr;
        dialog->close();
    }
}

void CameraStationRootView::updateTitle()
{
    // Before the view is placed in a window, window() returns the view itself and there is no
    // title to set; appear() calls this again a turn after the view comes on screen.
    if (QWidget *top = window(); top != this)
        top->setWindowTitle(m_showingSettings ? QStringLiteral("Settings") : QStringLiteral("Quil-Video"));
}

} // namespace quil
