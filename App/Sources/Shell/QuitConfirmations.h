#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quil {

// The guards between the operator and stopping the station while takes are
// recorded or composed: the quit guard every quit passes, and the two close
// dialogs of the station and Settings windows. Main thread only.

// The work still running, read fresh from the job manager before each question.
struct PendingWork {
    bool recording = false;
    int processing = 0;

    static PendingWork current();
};

enum class TerminateReply { Now, Cancel };

// The paragraphs that explain the pending work; nothing when there is none.
std::optional<QString> pendingWorkExplanation(PendingWork work);
// A suffix for log lines, beginning with a blank; empty when nothing is pending.
QString pendingWorkSummary(PendingWork work);

// The alert the quit guard shows, or nothing when it lets the quit pass.
struct QuitQuestion {
    QString message;
    QString informative;
    static constexpr const char *kKeepRunning = "Keep Running";
    static constexpr const char *kQuitAnyway = "Quit Anyway";
};
std::optional<QuitQuestion> quitQuestion(PendingWork work);

// Keys of the close dialogs' buttons, in the order they are shown.
struct CloseDialog {
    QString message;
    QString informative;
    QStringList buttons; // titles
    QStringList keys;    // "cancelled", "close window", "close settings", "quit", "relaunch"
};
CloseDialog closeWindowDialog(PendingWork work, bool windowGiven, const std::optional<QString> &waysBack,
                              bool videoStatusPanel);
CloseDialog closeSettingsDialog(PendingWork work);

// While true, the quit guard lets the application quit without asking; the
// close dialogs set it around their own quit or relaunch.
bool quitConfirmationSkipped();

// The quit guard: asks when takes are recording or processing.
TerminateReply confirmQuit();
TerminateReply confirmQuit(PendingWork work);

// The application's one quit request (menus, tray, the second-launch forward):
// passes the quit guard and quits when it answers Now. False when refused.
bool terminateApplication();

void confirmCloseWindow(QWidget *stationWindow);
void confirmCloseSettings(QWidget *settingsWindow);

// Runs an alert of the given buttons (the first is the default, Escape picks
// `cancelIndex`) and answers the index of the chosen one, or nothing when it
// was dismissed otherwise.
std::optional<int> runAlert(const QString &message, const QString &informative, const QStringList &buttons,
                            QWidget *parent = nullptr, int cancelIndex = 0);

} // namespace quil
