#pragma once

#include "CameraStation/Compact/MiniStationBar.h"
#include "CameraStation/StationSizeClass.h"
#include "CameraStation/Window/CameraSettingsTabs.h"

#include <QuilPlatform/AsyncTask.h>

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QMainWindow;
class QMenu;
class QPalette;

namespace quil {

class CameraSettingsPane;
class CameraStationModel;
class CompactOverlay;
class FlipContainer;
class FullStationLayout;
class PreviewWindowFitter;
class PromptRoutingCarrier;
class StationResizeGrip;
class StationToolbar;
class TrafficLightCloseX;
class TrimSheetPresenter;
class UserDefaults;

// The Camera Station's content of the station window. It is handed the
// station's one model when it is built, starts it the first time it is shown
// and stops it when it goes away; a window only hidden (Close Window) keeps model, capture,
// bus and jobs running. It holds the window's interface state: the record view
// or, turned over behind a flip, the in-window settings with their remembered
// tab ("uiCameraLastSettingsTab"); the window's size class with the compact
// overlay or the mini bar and picture of the smaller classes; and the window's
// tool bar, close X, title-row drag and resize mark. Made by the station-mode
// router; main thread.
class CameraStationRootView : public QWidget {
    Q_OBJECT
public:
    using SettingsTab = CameraSettingsTabs::SettingsTab;
    static constexpr auto kLastSettingsTabKey = "uiCameraLastSettingsTab";
    // The settings' frame restore waits this long after they close.
    static constexpr int kFrameRestoreDelayMs = 400;
    static constexpr int kToolbarCheckDelayMs = 300;
    static constexpr auto kMiniPictureOnRightKey = "prefMiniPictureOnRight";
    static constexpr auto kMiniPictureAtBottomKey = "prefMiniPictureAtBottom";
    // The compact caption needs a content at least this high.
    static constexpr int kCompactCaptionMinimumHeight = 150;
    // The layout changes play about as long as the springs they stand for.
    static constexpr std::chrono::milliseconds kSizeClassAnimation{250};
    static constexpr std::chrono::milliseconds kMiniLayoutAnimation{420};
    // A picture swap dims the mini bar's controls this long.
    static constexpr std::chrono::milliseconds kSwapCrossing{220};

    enum class Transition { Immediate, Animated };

    // The ready line of the small layouts. Pure.
    static QString miniReadyText(bool isSessionRunning, const QString &systemReadyMessage);
    // The compact overlay's caption: the status when it says something other
    // than the ready message, else the job manager's line, if any. Pure.
    static std::optional<QString> compactCaption(const QString &statusText, const QString &systemReadyMessage,
                                                 const std::optional<QString> &jobsStatusLine);
    // The caption as shown in a content `contentHeight` high. Pure.
    static std::optional<QString> shownCompactCaption(int contentHeight, const std::optional<QString> &caption);
    // Where the mini picture sits in the window; the centre outside the mini class. Pure.
    static Qt::Alignment miniPictureAlignment(StationSizeClass sizeClass, bool miniStacked, bool pictureAtBottom,
                                              bool pictureOnRight);
    // The mini picture's size for a window frame of `frame` and a picture of
    // `aspect`; `stacked` is whether the stacked layout is in force. Pure.
    static QSize miniPictureSize(QSize frame, double aspect, bool stacked);
    // The record view's ground: an opaque grey in a dark appearance, clear
    // (none) in a light one. Pure.
    static std::optional<QColor> recordViewBackground(const QPalette &palette);

    // What closing the station window asks (the close question of the
    // application above): run by the ✕ of the top row, the corner ✕ and the
    // mini bar's close, with the window to close.
    using CloseWindow = std::function<void(QWidget *)>;

    // Shows `model`, which the caller makes (with the application's clock,
    // settings, bus, jobs and devices, or a test's) and the view then owns.
    CameraStationRootView(std::unique_ptr<CameraStationModel> model, CloseWindow closeWindow, QWidget *parent = nullptr);
    ~CameraStationRootView() override;

    // The station's model: stopped when the view goes away.
    CameraStationModel &model() const { return *m_model; }
    TrafficLightCloseX *closeX() const { return m_closeX.get(); }
    StationToolbar *toolbar() const;
    FlipContainer *flip() const { return m_flip; }
    FullStationLayout *stationLayout() const { return m_layout; }
    PreviewWindowFitter *fitter() const { return m_fitter; }
    PromptRoutingCarrier *prompts() const { return m_prompts; }
    // The settings pane while it is built; null before the settings first open.
    CameraSettingsPane *settingsPane() const;
    QWidget *recordView() const { return m_recordView; }
    StationResizeGrip *resizeGrip() const { return m_resizeGrip; }

    bool showingSettings() const { return m_showingSettings; }
    // Opens or closes the settings inside the window; from compact or mini the
    // window grows to full first and its frame comes back after they close.
    void setShowingSettings(bool shown);
    SettingsTab settingsTab() const;
    void setSettingsTab(SettingsTab tab);

    StationSizeClass sizeClassState() const { return m_sizeClassState; }
    // The window's layout class: the layouts follow at once (fading when
    // animated), the window one turn later.
    void setSizeClassState(StationSizeClass sizeClass, Transition transition = Transition::Immediate);
    QSize windowFrameSize() const { return m_windowFrameSize; }
    bool miniStacked() const { return m_miniStacked; }
    bool miniPictureOnRight() const { return m_miniPictureOnRight; }
    bool miniPictureAtBottom() const { return m_miniPictureAtBottom; }
    bool miniSwapCrossing() const { return m_miniSwapCrossing; }
    // The views of the small classes; each exists only in its class.
    CompactOverlay *compactOverlay() const;
    MiniStationBar *miniBar() const;

    // Moves the mini picture to the other side (or end, stacked) and remembers it.
    void swapMiniPicture();
    // One step of a window drag by the overlay or the mini bar, and its end.
    void dragWindow(QPoint mouseOnScreen);
    void endWindowDrag();
    std::optional<QPoint> moveGrab() const { return m_moveGrab; }
    std::optional<QRect> preSettingsFrame() const { return m_preSettingsFrame; }
    int toolbarGeneration() const { return m_toolbarGeneration; }
    bool toolbarRebuildPending() const { return m_toolbarRebuildPending; }

    // The station menu's items as they are now, in a fresh menu owned by the caller.
    QMenu *makeStationMenu(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool mount(QWidget *window);
    void startToolbarRebuild(QMainWindow *window);
    void applySizeClass(StationSizeClass sizeClass);
    void recomputeSizeClass();
    void setMiniStacked(bool stacked, Transition transition);
    void updateFitterHeightRule();
    void updateSmallLayouts(Transition transition);
    void updateMiniPicture(std::chrono::milliseconds animation);
    void refreshSmallTexts();
    MiniStationBar::Arrangement miniBarArrangement() const;
    void popUpStationMenu(QWidget *carrier, QPoint at);
    void carryWindowMoves(QWidget *carrier);
    void appear();
    QCoro::Task<> runStartTask(CancelToken token);
    QString modelNumber() const;
    void disappear();
    void restoreFrame(QRect frame);
    void updateGrip(bool gripShownChanged);
    void updateRecordViewBackground();
    void updatePrompts();
    void presentEntrySheet(bool shown);
    void updateTitle();

    UserDefaults &m_defaults;
    std::unique_ptr<CameraStationModel> m_model; // declared before the start task: outlives it
    CloseWindow m_closeWindow;
    std::unique_ptr<TrafficLightCloseX> m_closeX;
    QWidget *m_recordView;
    FullStationLayout *m_layout;
    FlipContainer *m_flip;
    PreviewWindowFitter *m_fitter;
    PromptRoutingCarrier *m_prompts;
    QPointer<TrimSheetPresenter> m_trim;
    QPointer<QDialog> m_entryDialog;
    QPointer<CameraSettingsPane> m_pane;
    QPointer<StationToolbar> m_toolbar;
    StationResizeGrip *m_resizeGrip;
    bool m_showingSettings = false;
    std::optional<QRect> m_preSettingsFrame;
    StationSizeClass m_sizeClassState = StationSizeClass::full;
    std::optional<StationSizeClass> m_appliedSizeClass; // the class the window and the fitter's switches are set for
    bool m_initialSizeSettled = false;
    bool m_miniStacked = false;
    bool m_miniPictureOnRight = false;
    bool m_miniPictureAtBottom = false;
    bool m_miniSwapCrossing = false;
    QSize m_windowFrameSize;
    std::optional<QPoint> m_moveGrab;
    QPointer<CompactOverlay> m_overlay;
    QPointer<MiniStationBar> m_miniBar;
    int m_toolbarGeneration = 0;
    bool m_toolbarRebuildPending = false;
    bool m_gone = false;
    bool m_startTaskRun = false;
    AsyncTask m_startTask;
};

} // namespace quil
