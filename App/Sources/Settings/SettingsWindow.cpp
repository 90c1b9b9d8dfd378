/*
 * Wraps SettingsView in a main window and turns a close request into a question.
 */
#include "Settings/SettingsWindow.h"

#include "Settings/SettingsView.h"
#include "Shared/QuitConfirmations.h"

#include <QCloseEvent>
#include <QTimer>

namespace quil {

SettingsWindow::SettingsWindow(UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setCentralWidget(new SettingsView(defaults, this));
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; confirmCloseSettings runs only after this handler
    // has returned.
    event->ignore();
    QTimer::singleShot(0, this, [this] { confirmCloseSettings(this); });
}

} // namespace quil
