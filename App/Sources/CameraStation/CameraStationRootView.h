#pragma once

#include <QWidget>

namespace quil {

// The Camera Station's content of the station window. While it is on screen it
// tells the station navigation so; a window hidden by Close Window keeps the
// station running. Made by the station-mode router; main thread.
class CameraStationRootView : public QWidget {
    Q_OBJECT
public:
    explicit CameraStationRootView(QWidget *parent = nullptr);
    ~CameraStationRootView() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace quil
