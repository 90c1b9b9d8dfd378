#pragma once

#include <QMainWindow>

namespace quil {

class AppModeRouter;
class UserDefaults;

// The one station window ("main"): it hosts the station-mode router. Its close
// button never simply closes it: the close dialog offers to hide it while the
// station keeps running, or to quit. Owned by the application; main thread.
class StationWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StationWindow(UserDefaults &defaults, QWidget *parent = nullptr);

    AppModeRouter *router() const { return m_router; }

Q_SIGNALS:
    // The window has been drawn for the first time.
    void firstShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppModeRouter *m_router;
    bool m_shownOnce = false;
};

} // namespace quil
