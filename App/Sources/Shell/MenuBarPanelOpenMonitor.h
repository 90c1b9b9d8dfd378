#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <QuilPlatform/Clock.h>

#include <optional>

namespace quil {

// Logs how long the tray panel takes to open: from the click on the tray
// icon to the panel's content on screen, and to the panel window becoming
// active ("Menu bar panel open #1: click→appear 85 ms, click→key 92 ms").
// The panel window is the one handed to setPanelWindow(). One instance
// (shared()) for the app; main thread.
class MenuBarPanelOpenMonitor : public QObject {
    Q_OBJECT
public:
    explicit MenuBarPanelOpenMonitor(Clock &clock = Clock::system(), QObject *parent = nullptr);
    static MenuBarPanelOpenMonitor &shared();

    // Starts watching for the panel window becoming active; once.
    void install();
    bool isInstalled() const { return m_installed; }
    // The tray panel's window, whose activation ends an opening.
    void setPanelWindow(QWidget *window) { m_panelWindow = window; }

    // A click on the tray icon that opens the panel.
    void noteStatusBarClick();
    // The panel's content came on screen.
    void noteMenuBarPanelAppeared();
    // Time since the noted click, "85 ms"; none without a click.
    std::optional<QString> elapsedSinceClickText() const;
    int openCount() const { return m_openCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void logMenuBarPanelOpen();

    Clock &m_clock;
    bool m_installed = false;
    QPointer<QWidget> m_panelWindow;
    std::optional<Clock::SteadyTime> m_clickTime;
    std::optional<QString> m_appearText;
    int m_openCount = 0;
};

} // namespace quil
