#include "CameraStation/StatusPanel/VideoStatusPanelController.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

VideoStatusPanelController::VideoStatusPanelController(CameraStationModel &model)
    : m_model(model), m_panel(std::make_unique<VideoStatusPanelWindow>())
{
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
    panel->adjustSize();
    panel->show();
    panel->startHintTimer();
    // Transparent until its first layout has been shown, so it never flashes at a wrong size.
    QPointer<VideoStatusPanelWindow> weak(panel);
    QTimer::singleShot(0, panel, [weak] {
        if (weak)
            weak->setWindowOpacity(1);
    });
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

void VideoStatusPanelController::refresh()
{
    m_status->setText(m_model.statusText());
    m_elapsed->setText(m_model.elapsedText());
    m_startStop->setText(m_model.capture().isRecording() ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

} // namespace quil
