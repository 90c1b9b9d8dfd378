#include "CameraStation/CameraStationRootView.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Compact/CornerCloseButton.h"
#include "CameraStation/Window/CameraSettingsPane.h"
#include "CameraStation/Shared/RecordingJobs.h"
#include "CameraStation/Window/CustomerEntrySheet.h"
#include "CameraStation/Window/FlipContainer.h"
#include "CameraStation/Window/FullStationLayout.h"
#include "CameraStation/Window/PreviewWindowFitter.h"
#include "CameraStation/Window/PromptRoutingCarrier.h"
#include "CameraStation/Window/StationMenus.h"
#include "CameraStation/Window/StationToolbar.h"
#include "CameraStation/Window/TrimSheet.h"
#include "CameraStation/Window/TrimSheetPresenter.h"
#include "Shared/EncoderCheck.h"
#include "Shared/QuitConfirmations.h"
#include "Shared/StandalonePromptPanel.h"
#include "Shared/StandalonePrompts.h"
#include "Shared/StandardDefaults.h"
#include "Shared/StationNavigation.h"
#include "Shared/StationResizeGrip.h"
#include "Shared/TitleBarDrag.h"
#include "Shared/TrafficLightCloseX.h"
#include "Shared/WindowAccessor.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/UserDefaults.h>

#include <QuilCaptureKit/CameraPreviewView.h>

#include <QDialog>
#include <QHideEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

namespace {

void logCamera(const QString &line)
{
    Log::shared().info("camera", line);
}

// One size check at a time for the one station window: any number of resizes
// within a turn lead to one recompute.
bool g_sizeCheckScheduled = false;

QString sizeText(QSize size)
{
    return QString::number(size.width()) + QStringLiteral("×") + QString::number(size.height());
}

} // namespace

CameraStationRootView::CameraStationRootView(QWidget *parent)
    : QWidget(parent)
    , m_defaults(StandardDefaults::shared())
    , m_model(std::make_unique<CameraStationModel>())
    , m_closeX(std::make_unique<TrafficLightCloseX>(QStringLiteral("Quit QuilVideo"), std::nullopt,
                                                     [](QWidget *window) { confirmCloseWindow(window); }))
{
    setObjectName(QStringLiteral("cameraStationRootView"));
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
        QMenu *menu = makeStationMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(picture->mapToGlobal(at));
    });
    m_flip = new FlipContainer(m_recordView, this);
    layout->addWidget(m_flip);

    m_fitter = new PreviewWindowFitter(this);
    connect(m_layout, &FullStationLayout::videoSlotChanged, m_fitter, &PreviewWindowFitter::updateSlot);
    connect(m_layout, &FullStationLayout::videoRectChanged, this,
            [](QRect rect) { CornerCloseButton::shared().setVideoRectInWindow(rect); });
    connect(m_fitter, &PreviewWindowFitter::gripShownChanged, this, [this] { updateGrip(); });

    PromptRoutingCarrier::Sources sources = PromptRoutingCarrier::stationSources();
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
    sources.encoderPrompt = [this] {
        const bool busy = PromptRouting::stationIsBusy(m_model->capture().isRecording(), RecordingJobs::shared().snapshot());
        return EncoderCheck::shared().prompt(busy ? EncoderCheck::Busy::Yes : EncoderCheck::Busy::No);
    };
    m_prompts = new PromptRoutingCarrier(std::move(sources), StandalonePrompts::shared(), this);
    m_prompts->setInWindowPresenter([this](const PromptRouting::InWindow &inWindow) { presentEntrySheet(inWindow.entrySheet); });
    const auto routeAgain = [this] { updatePrompts(); };
    connect(m_model.get(), &CameraStationModel::showEntrySheetChanged, this, routeAgain);
    connect(m_model.get(), &CameraStationModel::confirmationChanged, this, routeAgain);
    connect(&RecordingJobs::shared(), &RecordingJobs::snapshotChanged, this, routeAgain);
    connect(&RecordingJobs::shared(), &RecordingJobs::interruptedNoticeChanged, this, routeAgain);
    connect(&EncoderCheck::shared(), &EncoderCheck::alertPendingChanged, this, routeAgain);
    connect(&StationNavigation::shared(), &StationNavigation::stationWindowHiddenChanged, this, routeAgain);
    connect(&StationNavigation::shared(), &StationNavigation::stationCompactChanged, this, routeAgain);

    m_resizeGrip = new StationResizeGrip(this);
    new WindowAccessor(this, [this](QWidget *window) { return mount(window); });

    // A take that starts closes the settings; the Video Status setting waits for the take's end.
    connect(&m_model->capture(), &CaptureController::isRecordingChanged, this, [this] {
        if (m_model->capture().isRecording())
            setShowingSettings(false);
        else if (m_model->statusPanelChangePending())
            m_model->statusPanelSettingChanged();
    });
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(CameraStationModel::kShowVideoStatusWindowKey))
            m_model->statusPanelSettingChanged();
    });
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

CameraStationRootView::SettingsTab CameraStationRootView::settingsTab() const
{
    return CameraSettingsTabs::tabFromRaw(m_defaults.stringValue(QString::fromLatin1(kLastSettingsTabKey)))
        .value_or(SettingsTab::pref);
}

void CameraStationRootView::setSettingsTab(SettingsTab tab)
{
    if (settingsTab() != tab || !m_defaults.value(QString::fromLatin1(kLastSettingsTabKey)).isValid())
        m_defaults.set(QString::fromLatin1(kLastSettingsTabKey), CameraSettingsTabs::rawValue(tab));
    if (m_pane)
        m_pane->setTab(tab);
    if (m_toolbar)
        m_toolbar->setSettingsShown(m_showingSettings, tab);
}

void CameraStationRootView::setShowingSettings(bool shown)
{
    if (shown == m_showingSettings)
        return;
    if (shown && m_sizeClassState != StationSizeClass::full) {
        QWidget *window = CompactStation::stationWindow();
        m_preSettingsFrame = window ? std::optional<QRect>(window->geometry()) : std::nullopt;
        CompactStation::growToFull(QStringLiteral("Settings"));
    }
    m_showingSettings = shown;
    if (shown) {
        if (!m_pane) {
            m_pane = new CameraSettingsPane(settingsTab(), m_defaults);
            m_flip->setBack(m_pane);
        } else {
            m_pane->setTab(settingsTab());
        }
    }
    m_flip->setFlipped(shown, FlipContainer::Animation::Animated);
    if (m_toolbar)
        m_toolbar->setSettingsShown(shown, settingsTab());
    updateTitle();
    updateGrip();
    if (!shown && m_preSettingsFrame) {
        const QRect frame = *m_preSettingsFrame;
        m_preSettingsFrame.reset();
        QTimer::singleShot(kFrameRestoreDelayMs, this, [this, frame] { restoreFrame(frame); });
    }
}

void CameraStationRootView::restoreFrame(QRect frame)
{
    QWidget *window = CompactStation::stationWindow();
    if (!window)
        return;
    if (window->isFullScreen() || ReduceMotion::shared().isOn()) {
        window->setGeometry(frame);
    } else {
        auto *animation = new QPropertyAnimation(window, "geometry", window);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    logCamera(QStringLiteral("Back from Settings: window restored to ") + sizeText(frame.size()));
}

void CameraStationRootView::setSizeClassState(StationSizeClass sizeClass)
{
    if (m_sizeClassState == sizeClass)
        return;
    m_sizeClassState = sizeClass;
    // One turn later: the window's reactions to its size settle first.
    QTimer::singleShot(0, this, [this] { applySizeClass(m_sizeClassState); });
}

void CameraStationRootView::applySizeClass(StationSizeClass sizeClass)
{
    StationNavigation &navigation = StationNavigation::shared();
    if (navigation.stationCompact() != (sizeClass != StationSizeClass::full))
        navigation.setStationCompact(sizeClass != StationSizeClass::full);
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
        if (auto *main = qobject_cast<QMainWindow *>(window); main && m_toolbar)
            m_closeX->attach(main);
        else if (main && !m_toolbarRebuildPending)
            startToolbarRebuild(main);
    }
    m_fitter->setSkipsFit(sizeClass == StationSizeClass::mini);
    m_fitter->setFitsWidthToHeight(sizeClass == StationSizeClass::compact);
    // The stacked mini layout's own height rule comes with that layout; until then none.
    m_fitter->setHeightForWidth({});
    m_fitter->fit();
}

bool CameraStationRootView::mount(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main)
        return false;
    CompactStation::setWindow(main);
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
    if (!m_initialSizeSettled) {
        // The opening classification, once per root view; later sizes come through setSizeClassState.
        m_initialSizeSettled = true;
        const QSize frame = main->geometry().size();
        const StationSizeClass opening = CompactStation::sizeClass(QSizeF(frame), StationSizeClass::full);
        m_sizeClassState = opening;
        CompactStation::setCurrentSizeClass(opening);
        m_miniStacked = CompactStation::miniStacked(QSizeF(frame), m_layout->aspect(), false);
        logCamera(QStringLiteral("Station opens ") + rawValue(opening) + QStringLiteral(" at ") + sizeText(frame));
        QTimer::singleShot(0, this, [this] { applySizeClass(m_sizeClassState); });
    }
    return true;
}

void CameraStationRootView::startToolbarRebuild(QMainWindow *window)
{
    m_toolbarRebuildPending = true;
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
        m_toolbar->setVisible(m_sizeClassState == StationSizeClass::full);
        target->addToolBar(Qt::TopToolBarArea, m_toolbar);
        QTimer::singleShot(kToolbarCheckDelayMs, this, [this, target] {
            const bool present = target && m_toolbar && m_toolbar->parentWidget() == target;
            logCamera(QStringLiteral("Toolbar after rebuild: ") +
                      (present ? QString::number(m_toolbar->actions().size()) + QStringLiteral(" items") : QStringLiteral("still none")));
            if (target)
                m_closeX->attach(target);
            m_toolbarRebuildPending = false;
        });
    });
}

QMenu *CameraStationRootView::makeStationMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("stationMenu"));
    StationMenus::State state;
    state.isRecording = m_model->capture().isRecording();
    state.isSessionRunning = m_model->capture().isSessionRunning();
    state.sizeClass = m_sizeClassState;
    state.miniStacked = m_miniStacked;
    state.showStatusPanel = m_defaults.boolValue(QStringLiteral("prefShowVideoStatusWindow"), true);
    state.miniPictureAtBottom = m_defaults.boolValue(QStringLiteral("prefMiniPictureAtBottom"), false);
    state.miniPictureOnRight = m_defaults.boolValue(QStringLiteral("prefMiniPictureOnRight"), false);
    StationMenus::fill(menu, StationMenus::stationMenu(state), [this](StationMenus::Item item) {
        switch (item) {
        case StationMenus::Item::toggleRecording:
            m_model->toggleRecording();
            break;
        case StationMenus::Item::cancelTake:
            m_model->cancelTake();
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
            m_defaults.set(QStringLiteral("prefShowVideoStatusWindow"),
                           !m_defaults.boolValue(QStringLiteral("prefShowVideoStatusWindow"), true));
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
    if (!event->spontaneous())
        appear();
}

void CameraStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: still on screen as far as the station goes
    if (StationNavigation::shared().stationWindowHidden()) {
        logCamera(QStringLiteral("Camera root disappeared while hidden — kept running, model ") + modelNumber());
        return;
    }
    disappear();
}

void CameraStationRootView::appear()
{
    m_gone = false;
    StationNavigation::shared().setCameraStationShown(true);
    logCamera(QStringLiteral("Camera root appeared, model ") + modelNumber());
    QTimer::singleShot(0, this, [this] {
        // The Camera Station shows its settings inside its own window.
        StationNavigation::closeSettingsWindowForCamera();
        updateTitle();
    });
    updateGrip();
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

void CameraStationRootView::disappear()
{
    if (m_gone)
        return;
    m_gone = true;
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
    delete m_toolbar.data();
}

void CameraStationRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_initialSizeSettled && !g_sizeCheckScheduled) {
        g_sizeCheckScheduled = true;
        QTimer::singleShot(0, this, [this] {
            g_sizeCheckScheduled = false;
            recomputeSizeClass();
        });
    }
    m_resizeGrip->move(width() - m_resizeGrip->width() - 9, height() - m_resizeGrip->height() - 9);
    m_resizeGrip->raise();
}

void CameraStationRootView::recomputeSizeClass()
{
    QWidget *window = CompactStation::stationWindow();
    if (!window || window != this->window())
        return;
    const StationSizeClass sizeClass = CompactStation::sizeClass(QSizeF(window->geometry().size()), m_sizeClassState);
    if (sizeClass == StationSizeClass::mini)
        m_miniStacked = CompactStation::miniStacked(QSizeF(window->geometry().size()), m_layout->aspect(), m_miniStacked);
    if (sizeClass == m_sizeClassState)
        return;
    CompactStation::setCurrentSizeClass(sizeClass);
    setSizeClassState(sizeClass);
}

void CameraStationRootView::updateGrip()
{
    m_resizeGrip->setVisible(m_fitter->gripShown() && !m_showingSettings);
}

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
            if (m_entryDialog != dialog)
                return;
            m_entryDialog = nullptr;
            if (m_prompts->inWindow().entrySheet)
                m_model->setShowEntrySheet(false);
        });
        dialog->open();
    } else if (!shown && m_entryDialog) {
        QDialog *dialog = m_entryDialog;
        m_entryDialog = nullptr;
        dialog->close();
    }
}

void CameraStationRootView::updateTitle()
{
    if (QWidget *top = window(); top != this)
        top->setWindowTitle(m_showingSettings ? QStringLiteral("Settings") : QStringLiteral("Quil-Video"));
}

} // namespace quil
