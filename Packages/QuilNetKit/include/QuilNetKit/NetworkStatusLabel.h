#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QFont>
#include <QWidget>

class QLabel;

namespace quil {

class LocalNetworkInfo;

// The current network in one line, with an icon for its kind, read from the
// local network information (no internet verdict). A click anywhere on it
// refreshes the Wi-Fi name; Linux asks for no location permission, so there
// is no settings pane to open. Owned by its parent; main thread.
class NetworkStatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit NetworkStatusLabel(const QFont &font, LocalNetworkInfo *net = nullptr, QWidget *parent = nullptr);

    QString title() const;
    QString symbolName() const;

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void redraw();

    LocalNetworkInfo &m_net;
    QLabel *m_icon;
    QLabel *m_title;
    AsyncTask m_refresh;
};

} // namespace quil
