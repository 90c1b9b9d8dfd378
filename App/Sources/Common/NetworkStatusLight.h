#pragma once

#include <QPointer>
#include <QWidget>

#include <QuilUIKit/StatusLight.h>
#include <QuilUIKit/StatusLightStyle.h>
#include <QuilNetKit/NetworkStatus.h>

namespace quil {

// The network's traffic light: ready (green) when the internet answers, busy
// (yellow) while it is being checked, problem (red) otherwise, with the
// network's symbol and its summary as tooltip. A click opens the network
// details in a popover. Starts the status's monitoring when it comes on
// screen. Owned by its parent; main thread.
class NetworkStatusLight : public QWidget {
    Q_OBJECT
public:
    NetworkStatusLight(NetworkStatus &status, double diameter, QWidget *parent = nullptr);

    StatusLight *light() const { return m_light; }
    // The details popover while it is open; null otherwise.
    QWidget *detailsPopover() const { return m_popover; }
    bool showDetails() const { return m_popover && m_popover->isVisible(); }

    static StatusLight::State lightState(NetworkStatus::Light light);
    static const StatusLightStyle &style();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    void openDetails();

    NetworkStatus &m_status;
    StatusLight *m_light;
    QPointer<QWidget> m_popover;
};

} // namespace quil
