#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace quil {

class NetworkStatus;

// The network details: the summary, the path's kind, Wi-Fi name, address and
// interface, the last check's verdict and the recent events, kept current
// from `status`. Starts the status when shown. Owned by its parent; main thread.
class NetworkDetailsView : public QWidget {
    Q_OBJECT
public:
    explicit NetworkDetailsView(NetworkStatus &status, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    NetworkStatus &m_status;
    QLabel *m_summary;
    QLabel *m_facts;
    QListWidget *m_events;
};

} // namespace quil
