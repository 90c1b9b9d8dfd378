#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quil {

// The guards between the operator and stopping the station while takes are
// recorded or composed: the quit guard every quit passes, and the two close
// dialogs of the station and Settings windows. Each question is built when it
// opens and never blocks (no nested event loop): the answer arrives later,
// and the pending work is read again then. Main thread only.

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
// Runs `quit` (a quit or relaunch whose question the operator has answered
// already) past the quit guard, so the question is not asked twice.
void runPastTheQuitGuard(const std::function<void()> &quit);

// A quit chosen in a close dialog may skip the quit guard only when no work
// started since the dialog told the operator what was pending (`shown`).
bool closeAnswerSkipsQuitGuard(PendingWork shown, PendingWork now);

using PendingWorkSource = std::function<PendingWork()>;
using TerminateAnswer = std::function<void(TerminateReply)>;

// The quit guard: asks when takes are recording or processing and calls
// `answer` once (at once when nothing is pending). `pending` is read when
// the question opens and again when it is answered; by default the job manager's.
void confirmQuit(TerminateAnswer answer);
void confirmQuit(const PendingWorkSource &pending, TerminateAnswer answer);
// The desktop session ending: the session manager waits for the answer, so
// this one question runs modally.
TerminateReply confirmQuitBeforeSessionEnds();

// The application's one quit request (menus, tray, the second-launch forward):
// passes the quit guard and quits when it answers Now. `done` learns whether
// the application is quitting; a request while a quit question is open only
// brings that question forward (and answers false).
void terminateApplication(std::function<void(bool quitting)> done = {});

void confirmCloseWindow(QWidget *stationWindow);
void confirmCloseSettings(QWidget *settingsWindow);

// Opens an alert of the given buttons (the first is the default, Escape picks
// `cancelIndex`) and returns at once; `answered` is called once with the index
// of the chosen button, or nothing when it was dismissed otherwise. The alert
// deletes itself when closed.
QWidget *openAlert(const QString &message, const QString &informative, const QStringList &buttons, QWidget *parent,
                   int cancelIndex, std::function<void(std::optional<int>)> answered);
// The same alert run modally, for the few callers that must answer before returning.
std::optional<int> runAlert(const QString &message, const QString &informative, const QStringList &buttons,
                            QWidget *parent = nullptr, int cancelIndex = 0);

} // namespace quil
