#include "CameraStation/StatusPanel/VideoStatusPanelController.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "Common/StationNavigation.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

VideoStatusPanelController::VideoStatusPanelController(CameraStationModel &model)
    : m_panel(std::make_unique<VideoStatusPanelWindow>()),
      m_fitter(std::make_unique<VideoStatusPanelFitter>(model.defaults()))
{
    // The card draws its own rounded backing; around it the panel is clear.
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_view = new VideoStatusPanelView(model, *m_fitter, m_panel.get());
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The fitter sizes the panel, never the view's wishes.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_view);
    // Read before the panel's frame is first remembered again.
    m_fitter->setSavedTopLeft(VideoStatusPanelFitter::readSavedPanelTopLeft(model.defaults()));
    m_fitter->setPanel(m_panel.get());
}

VideoStatusPanelController::~VideoStatusPanelController()
{
    m_panel->disarmResizeHint();
    m_panel->close();
    // The view reports to the fitter, which goes before the panel.
    delete m_view;
}

void VideoStatusPanelController::show()
{
    VideoStatusPanelWindow *panel = m_panel.get();
    panel->setWindowOpacity(0);
    // Transparent until its first fit, so it never flashes at a wrong size or place.
    QPointer<VideoStatusPanelWindow> weak(panel);
    m_fitter->setOnFirstFit([weak] {
        if (weak)
            weak->setWindowOpacity(1);
    });
    panel->show();
    panel->startHintTimer();
    QTimer::singleShot(kRevealFallbackMs, panel, [weak] {
        if (weak)
            weak->setWindowOpacity(1);
    });
}

void VideoStatusPanelController::closeAllPanels()
{
    for (QWidget *panel : StationNavigation::shared().videoStatusPanels()) {
        if (panel->isVisible())
            panel->close();
    }
}

} // namespace quil
