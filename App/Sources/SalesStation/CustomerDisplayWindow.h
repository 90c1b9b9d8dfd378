#pragma once

#include "SalesStation/CustomerDisplay.h"

#include <QPointer>

#include <memory>

namespace quil {

class CustomerDisplayView;
class SalesStationModel;

// The customer display as a real window: borderless and black over a whole
// screen, in the desktop's full screen there, showing CustomerDisplayView.
// It never takes the keyboard focus, so a click on the customer's screen
// leaves the staff window focused and the scanner's keys reach the model.
// Made by the model through its factory (make); main thread.
class CustomerDisplayWindow : public CustomerDisplay {
    Q_OBJECT

public:
    explicit CustomerDisplayWindow(SalesStationModel &model);
    ~CustomerDisplayWindow() override;

    // For SalesStationModel::Setup::makeCustomerDisplay.
    static std::unique_ptr<CustomerDisplay> make(SalesStationModel &model);

    void showCovering(const QRect &frame) override;
    void close() override;

    CustomerDisplayView *window() const { return m_window; }

private:
    QPointer<CustomerDisplayView> m_window;
};

} // namespace quil
