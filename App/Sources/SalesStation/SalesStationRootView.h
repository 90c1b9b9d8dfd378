#pragma once

#include <QWidget>

namespace quil {

// The Sales Station's content of the station window; while on screen it tells
// the station navigation so. Made by the station-mode router; main thread.
class SalesStationRootView : public QWidget {
    Q_OBJECT
public:
    explicit SalesStationRootView(QWidget *parent = nullptr);
    ~SalesStationRootView() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace quil
