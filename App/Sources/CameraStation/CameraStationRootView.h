#pragma once

#include "CameraStation/StationSizeClass.h"
#include "CameraStation/Window/CameraSettingsTabs.h"

#include <QuilPlatform/AsyncTask.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class QDialog;
class QMainWindow;
class QMenu;

namespace quil {

class CameraSettingsPane;
class CameraStationModel;
class FlipContainer;
class FullStationLayout;
class PreviewWindowFitter;
class PromptRoutingCarrier;
class StationToolbar;
class TrafficLightCloseX;
class TrimSheetPresenter;
class UserDefaults;

// The Camera Station's content of the station window. It makes the station's
// one model when it is built, starts it the first time it is shown and stops it
// when it goes away; a window only hidden (Close Window) keeps model, capture,
// bus and jobs running. It holds the window's interface state: the record view
// or, turned over behind a flip, the in-window settings with their remembered
// tab ("uiCameraLastSettingsTab"); the window's size class; and the window's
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

    explicit CameraStationRootView(QWidget *parent = nullptr);
    ~CameraStationRootView() override;

    // The station's model: made with the view, stopped when the view goes away.
    CameraStationModel &model() const { return *m_model; }
    TrafficLightCloseX *closeX() const { return m_closeX.get(); }
    StationToolbar *toolbar() const;
    FlipContainer *flip() const { return m_flip; }
    FullStationLayout *stationLayout() const { return m_layout; }
    PreviewWindowFitter *fitter() const { return m_fitter; }
    PromptRoutingCarrier *prompts() const { return m_prompts; }
    // The settings pane while it is built; null before the settings first open.
    CameraSettingsPane *settingsPane() const;

    bool showingSettings() const { return m_showingSettings; }
    // Opens or closes the settings inside the window; from compact or mini the
    // window grows to full first and its frame comes back after they close.
    void setShowingSettings(bool shown);
    SettingsTab settingsTab() const;
    void setSettingsTab(SettingsTab tab);

    StationSizeClass sizeClassState() const { return m_sizeClassState; }
    // The window's layout class; applied to the window one turn later.
    void setSizeClassState(StationSizeClass sizeClass);
    std::optional<QRect> preSettingsFrame() const { return m_preSettingsFrame; }
    int toolbarGeneration() const { return m_toolbarGeneration; }
    bool toolbarRebuildPending() const { return m_toolbarRebuildPending; }

    // The station menu's items as they are now, in a fresh menu owned by the caller.
    QMenu *makeStationMenu(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool mount(QWidget *window);
    void startToolbarRebuild(QMainWindow *window);
    void applySizeClass(StationSizeClass sizeClass);
    void recomputeSizeClass();
    void appear();
    QCoro::Task<> runStartTask(CancelToken token);
    QString modelNumber() const;
    void disappear();
    void restoreFrame(QRect frame);
    void updateGrip();
    void updatePrompts();
    void presentEntrySheet(bool shown);
    void updateTitle();

    UserDefaults &m_defaults;
    std::unique_ptr<CameraStationModel> m_model; // declared before the start task: outlives it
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
    QWidget *m_resizeGrip;
    bool m_showingSettings = false;
    std::optional<QRect> m_preSettingsFrame;
    StationSizeClass m_sizeClassState = StationSizeClass::full;
    bool m_initialSizeSettled = false;
    bool m_miniStacked = false;
    int m_toolbarGeneration = 0;
    bool m_toolbarRebuildPending = false;
    bool m_gone = false;
    bool m_startTaskRun = false;
    AsyncTask m_startTask;
};

} // namespace quil
