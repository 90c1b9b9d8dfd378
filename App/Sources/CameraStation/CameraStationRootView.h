#pragma once

#include <QWidget>

#include <memory>

namespace quil {

class TrafficLightCloseX;

// The Camera Station's content of the station window. While it is on screen it
// tells the station navigation so; a window hidden by Close Window keeps the
// station running. It gives its window the close X (leading to the close
// dialog), the title-row drag and the resize mark. Made by the station-mode
// router; main thread.
class CameraStationRootView : public QWidget {
    Q_OBJECT
public:
    explicit CameraStationRootView(QWidget *parent = nullptr);
    ~CameraStationRootView() override;

    TrafficLightCloseX *closeX() const { return m_closeX.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<TrafficLightCloseX> m_closeX;
    QWidget *m_resizeGrip;
};

} // namespace quil
