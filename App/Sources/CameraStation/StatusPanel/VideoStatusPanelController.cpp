#include "CameraStation/StatusPanel/VideoStatusPanelController.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

VideoStatusPanelController::VideoStatusPanelController(CameraStationModel &model)
    : m_model(model),
      m_panel(std::make_unique<VideoStatusPanelWindow>()),
      m_fitter(std::make_unique<VideoStatusPanelFitter>(model.defaults()))
{
    // Read before the panel's frame is first remembered again.
    m_fitter->setSavedTopLeft(VideoStatusPanelFitter::readSavedPanelTopLeft(model.defaults()));
    m_fitter->setPanel(m_panel.get());

    auto *layout = new QVBoxLayout(m_panel.get());
    m_status = new QLabel(m_panel.get());
    m_status->setObjectName(QStringLiteral("videoStatusText"));
    m_elapsed = new QLabel(m_panel.get());
    m_elapsed->setObjectName(QStringLiteral("videoStatusElapsed"));
    m_startStop = new QPushButton(m_panel.get());
    m_startStop->setObjectName(QStringLiteral("videoStatusStartStop"));
    m_startStop->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_status);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_startStop);
    m_panel->trackControl(m_startStop, QStringLiteral("record"));

    QObject::connect(m_startStop, &QPushButton::clicked, &model, [&model] { model.toggleRecording(); });
    for (auto signal : {&CameraStationModel::statusTextChanged, &CameraStationModel::elapsedTextChanged})
        QObject::connect(&model, signal, m_panel.get(), [this] { refresh(); });
    QObject::connect(&model.capture(), &CaptureController::isRecordingChanged, m_panel.get(), [this] { refresh(); });
    refresh();
}

VideoStatusPanelController::~VideoStatusPanelController()
{
    m_panel->disarmResizeHint();
    m_panel->close();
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
    reportLayout();
    QTimer::singleShot(kRevealFallbackMs, panel, [weak] {
        if (weak)
            weak->setWindowOpacity(1);
    });
}

void VideoStatusPanelController::closeAllPanels()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *panel = qobject_cast<VideoStatusPanelWindow *>(window);
            panel && panel->windowTitle() == VideoStatusPanelWindow::kTitle && panel->isVisible())
            panel->close();
    }
}

void VideoStatusPanelController::reportLayout()
{
    const QSizeF card(m_panel->sizeHint());
    m_fitter->updateStatusFrame(QRectF(QPointF(0, 0), card));
    m_fitter->updateCardSize(card);
}

void VideoStatusPanelController::refresh()
{
    m_status->setText(m_model.statusText());
    m_elapsed->setText(m_model.elapsedText());
    m_startStop->setText(m_model.capture().isRecording() ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // Longer texts make a larger card; the panel follows it once it is up.
    if (m_fitter->hasFitted())
        reportLayout();
}

} // namespace quil
