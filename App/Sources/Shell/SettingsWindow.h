#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QTimer>

#include <memory>
#include <optional>

namespace quil {

class TrafficLightCloseX;
class UserDefaults;

// The separate Settings window ("Settings"). Its close X (in its own top row,
// beside the title) and the window manager's close both ask first: close
// Settings, quit, or quit and relaunch. Resizable, never smaller than its
// content allows; it keeps one saved frame whatever the station (under
// kFrameKey) and reopens with it while that frame is still on a screen.
// Owned by the application; main thread.
class SettingsWindow : public QMainWindow {
    Q_OBJECT
public:
    // The frame's one name, the same for both stations.
    static constexpr auto kFrameAutosaveName = "QuilVideoSalesSettings";
    static constexpr auto kFrameKey = "uiSettingsWindowFrame QuilVideoSalesSettings";

    explicit SettingsWindow(UserDefaults &defaults, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    TrafficLightCloseX *closeX() const { return m_closeX.get(); }

    // The stored frame when at least a grip of it (80 × 40) lies on one of
    // `screens`; nothing otherwise.
    static std::optional<QRect> usableFrame(const std::optional<QRect> &saved, const QList<QRect> &screens);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restoreFrame();
    void saveFrame();

    UserDefaults &m_defaults;
    std::unique_ptr<TrafficLightCloseX> m_closeX;
    // Saves once a move or resize has settled.
    QTimer m_saveFrame;
};

} // namespace quil
