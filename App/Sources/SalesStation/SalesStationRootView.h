#pragma once

#include <QWidget>

#include <memory>

namespace quil {

class SalesStationModel;

// The Sales Station's content of the station window; while on screen it tells
// the station navigation so, and its model runs (scanner, bus, purchases).
// Made by the station-mode router; main thread.
class SalesStationRootView : public QWidget {
    Q_OBJECT
public:
    explicit SalesStationRootView(QWidget *parent = nullptr);
    ~SalesStationRootView() override;

    SalesStationModel &model() const { return *m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<SalesStationModel> m_model;
};

} // namespace quil
