#pragma once

#include <memory>

namespace quil {

class CameraStationModel;
class VideoStatusPanelFitter;
class VideoStatusPanelView;
class VideoStatusPanelWindow;

// Builds the Video Status panel for one Camera Station model: the floating
// window, its fitter and the view it shows (the station's live status and,
// when asked for, the viewfinder). Made by the model, which keeps it while
// the panel is wanted; the panel shows nothing until show(). Main thread; the
// model outlives its controller.
class VideoStatusPanelController {
public:
    // How long the panel waits for its first layout before it shows anyway.
    static constexpr int kRevealFallbackMs = 1000;

    explicit VideoStatusPanelController(CameraStationModel &model);
    ~VideoStatusPanelController();
    VideoStatusPanelController(const VideoStatusPanelController &) = delete;
    VideoStatusPanelController &operator=(const VideoStatusPanelController &) = delete;

    VideoStatusPanelWindow *panel() const { return m_panel.get(); }
    VideoStatusPanelFitter *fitter() const { return m_fitter.get(); }
    VideoStatusPanelView *view() const { return m_view; }

    // Puts the panel on screen without taking the focus, transparent until
    // its first fit (or for at most a second), and starts its hint timer.
    void show();

    // Closes every Video Status panel of the application (as registered with
    // StationNavigation).
    static void closeAllPanels();

private:
    std::unique_ptr<VideoStatusPanelWindow> m_panel;
    // Goes before the panel it watches.
    std::unique_ptr<VideoStatusPanelFitter> m_fitter;
    // Owned by the panel.
    VideoStatusPanelView *m_view = nullptr;
};

} // namespace quil
