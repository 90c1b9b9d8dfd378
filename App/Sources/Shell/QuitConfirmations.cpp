/*
 * Decides what happens when a window's close or a quit is asked for, with regard to recordings
 * still being made or processed. Plain functions turn a PendingWork snapshot into wording and
 * button lists, and openAlert() or runAlert() shows these and reports the clicked button as an
 * index. The close dialogs translate the index into a key that carryOutCloseAnswer() acts on,
 * while the quit questions translate it into a TerminateReply. A file-wide flag lets a quit
 * already chosen in a close dialog through without a second question.
 */
#include "Shell/QuitConfirmations.h"

#include "Jobs/RecordingJobs.h"
#include "Shell/RelaunchAfterQuit.h"
#include "Common/StationNavigation.h"

#include <QuilLog/Log.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <memory>

namespace quil {

namespace {

// True only while runPastTheQuitGuard() runs its callback. Both quit questions test it before
// anything else and answer Now.
bool g_quitConfirmationSkipped = false;

// These keys select the action in carryOutCloseAnswer() and are also written to the log as they
// stand, so rewording one changes the log line too.
const QString kCancelled = QStringLiteral("cancelled");
const QString kCloseWindow = QStringLiteral("close window");
const QString kCloseSettings = QStringLiteral("close settings");
const QString kQuit = QStringLiteral("quit");
const QString kRelaunch = QStringLiteral("relaunch");

// The leading space lets the noun follow a number directly: 1 gives "1 recording", 3 gives "3
// recordings".
QString recordingsNoun(int count)
{
    return count == 1 ? QStringLiteral(" recording") : QStringLiteral(" recordings");
}

// Quit or relaunch chosen in a close dialog passes the quit guard without a second question.
void quitSkippingGuard(const QString &key)
{
    // Borrowing `key` by reference works because the callback has finished by the time
    // runPastTheQuitGuard() returns.
    runPastTheQuitGuard([&key] {
        if (key == kRelaunch)
            relaunchAfterQuit(QString(), {});
        else
            terminateApplication();
    });
}

// An index has meaning only together with the key list built for the same dialog: index 1 is
// "close window" when that button is offered, but "quit" when it is not.
QString keyAt(const QStringList &keys, std::optional<int> index)
{
    // Anything the dialog does not know counts as cancelled.
    if (!index || *index < 0 || *index >= keys.size())
        return kCancelled;
    return keys[*index];
}

} // namespace

// A snapshot, not a live view: whoever holds one across an open dialog has to take another to
// learn what is pending at the answer.
PendingWork PendingWork::current()
{
    const RecordingJobs &jobs = RecordingJobs::shared();
    return {!jobs.recordingPaths().isEmpty(), jobs.pendingJobCount()};
}

// No value means nothing would be interrupted. quitQuestion() takes that as leave to quit unasked,
// while closeWindowDialog() puts a general sentence in its place. With a recording and waiting
// jobs, both paragraphs appear.
std::optional<QString> pendingWorkExplanation(PendingWork work)
{
    QStringList paragraphs;
    if (work.recording)
        paragraphs << QStringLiteral(
            "A recording is in progress. Quitting stops it now: what was recorded so far is recovered and processed the "
            "next time QuilVideo opens, but the last few seconds may be lost, and a very short take may not be "
            "recoverable.");
    // Noun and verb both follow the count: "1 recording still processing finishes", "2 recordings
    // still processing finish".
    if (work.processing > 0)
        paragraphs << QString::number(work.processing) + recordingsNoun(work.processing) + QStringLiteral(" still processing ") +
                          (work.processing == 1 ? QStringLiteral("finishes") : QStringLiteral("finish")) +
                          QStringLiteral(", in order, the next time QuilVideo opens.");
    if (paragraphs.isEmpty())
        return std::nullopt;
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Made to be appended to a log line, hence the leading space and the empty result when nothing is
// pending. A recording with two jobs gives " (recording: yes, 2 still processing)".
QString pendingWorkSummary(PendingWork work)
{
    if (work.processing < 1 && !work.recording)
        return QString();
    return QStringLiteral(" (recording: ") + (work.recording ? QStringLiteral("yes") : QStringLiteral("no")) +
           QStringLiteral(", ") + QString::number(work.processing) + QStringLiteral(" still processing)");
}

std::optional<QuitQuestion> quitQuestion(PendingWork work)
{
    const auto explanation = pendingWorkExplanation(work);
    if (!explanation)
        return std::nullopt;
    QuitQuestion question;
    // A recording takes the headline even if jobs are waiting as well; the informative text still
    // names both. In the other branch the count is at least 1, as otherwise there would have been
    // no explanation.
    question.message = work.recording ? QStringLiteral("A recording is in progress — quit anyway?")
                                      : QString::number(work.processing) + recordingsNoun(work.processing) +
                                            QStringLiteral(" still processing — quit anyway?");
    question.informative = *explanation;
    return question;
}

CloseDialog closeWindowDialog(PendingWork work, bool windowGiven, const std::optional<QString> &waysBack,
                              bool videoStatusPanel)
{
    // Hiding the window without a way back would leave the application running out of reach, so
    // the choice needs both a window and a text saying where to reopen it. A window without that
    // text gets the explanation below instead; no window gets neither paragraph.
    const bool offerClose = windowGiven && waysBack.has_value();
    CloseDialog dialog;
    dialog.message = offerClose ? QStringLiteral("Close the window or quit QuilVideo?") : QStringLiteral("Quit QuilVideo?");
    QStringList paragraphs;
    if (offerClose) {
        QString text = QStringLiteral("Close Window hides this window only: the camera, QUIL, processing and uploads keep running");
        text += videoStatusPanel ? QStringLiteral(", and the Video Status panel stays up.") : QStringLiteral(".");
        if (work.recording)
            text += QStringLiteral(" The take being recorded carries on.");
        text += QStringLiteral(" Reopen it from ") + *waysBack + QStringLiteral(".");
        paragraphs << text;
    } else if (windowGiven) {
        paragraphs << QStringLiteral(
            "Close Window isn't offered: the menu bar and tray icon are hidden (Settings ▸ Appearance, Menu Bar & Dock) and "
            "there is no Video Status panel, so nothing could bring the window back.");
    }
    paragraphs << pendingWorkExplanation(work).value_or(
        QStringLiteral("Quit stops the station recording and processing until QuilVideo is opened again."));
    paragraphs << QStringLiteral("Quit and Relaunch reopens QuilVideo right away.");
    dialog.informative = paragraphs.join(QStringLiteral("\n\n"));

    // Titles and keys are appended in step, because the answer comes back as a position in this
    // list. Cancel has to stay first: confirmCloseWindow() passes 0 as the cancel index, and
    // buildAlert() makes button 0 the default.
    dialog.buttons << QStringLiteral("Cancel");
    dialog.keys << kCancelled;
    if (offerClose) {
        dialog.buttons << QStringLiteral("Close Window");
        dialog.keys << kCloseWindow;
    }
    dialog.buttons << QStringLiteral("Quit") << QStringLiteral("Quit and Relaunch");
    dialog.keys << kQuit << kRelaunch;
    return dialog;
}

CloseDialog closeSettingsDialog(PendingWork work)
{
    CloseDialog dialog;
    dialog.message = QStringLiteral("Close Settings?");
    dialog.informative = QStringLiteral(
        "Close Settings goes back to the station. Quit stops QuilVideo until it is opened again; Quit and Relaunch reopens "
        "it right away.");
    if (const auto explanation = pendingWorkExplanation(work))
        dialog.informative += QStringLiteral("\n\n") + *explanation;
    dialog.buttons = {QStringLiteral("Cancel"), QStringLiteral("Close Settings"), QStringLiteral("Quit"),
                      QStringLiteral("Quit and Relaunch")};
    // Same order as the buttons above, with Cancel again at index 0.
    dialog.keys = {kCancelled, kCloseSettings, kQuit, kRelaunch};
    return dialog;
}

bool quitConfirmationSkipped()
{
    return g_quitConfirmationSkipped;
}

void runPastTheQuitGuard(const std::function<void()> &quit)
{
    g_quitConfirmationSkipped = true;
    // The scope guard clears the flag even if quit() throws. Only questions raised before quit()
    // returns are skipped; one raised later from the event loop is asked as usual.
    const auto restore = qScopeGuard([] { g_quitConfirmationSkipped = false; });
    quit();
}

// Compares what the dialog told the user with what is pending at the answer. Only a new kind of
// work calls for another question: going from 2 jobs to 3 does not, going from 0 to 1 does, and so
// does a recording begun meanwhile. Work that has ended never does.
bool closeAnswerSkipsQuitGuard(PendingWork shown, PendingWork now)
{
    const bool recordingStarted = now.recording && !shown.recording;
    const bool processingStarted = now.processing > 0 && shown.processing == 0;
    return !recordingStarted && !processingStarted;
}

namespace {

// `added` receives the buttons in the order of `buttons`. The message box arranges them on screen
// by role and platform, so this list is what ties a click back to the caller's index.
QMessageBox *buildAlert(const QString &message, const QString &informative, const QStringList &buttons, QWidget *parent,
                        int cancelIndex, QList<QAbstractButton *> &added)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("quilAlert"));
    box->setIcon(QMessageBox::Warning);
    box->setText(message);
    box->setInformativeText(informative);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // A title's "&" shows as it is ("Review & Import…"), never as a shortcut letter.
        QPushButton *button = box->addButton(QString(buttons[i]).replace(QLatin1Char('&'), QStringLiteral("&&")),
                                             i == cancelIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        added << button;
        // The first button answers Enter and the one at `cancelIndex` answers Escape, so callers
        // put the harmless choice first.
        if (i == 0)
            box->setDefaultButton(button);
        if (i == cancelIndex)
            box->setEscapeButton(button);
    }
    return box;
}

// The one open quit question: a second quit request brings it forward instead of stacking another.
QPointer<QWidget> g_openQuitQuestion;

void logQuitAnswer(PendingWork work, bool quit)
{
    Log::shared().info("jobs", QStringLiteral("Quit asked") + pendingWorkSummary(work) +
                                   (quit ? QStringLiteral(": quit anyway") : QStringLiteral(": kept running")));
}

void bringForward(QWidget *widget)
{
    widget->raise();
    widget->activateWindow();
}

} // namespace

// Returns while the alert is still open; the answer arrives later through `answered`. Use
// runAlert() where the caller cannot go on without it.
QWidget *openAlert(const QString &message, const QString &informative, const QStringList &buttons, QWidget *parent,
                   int cancelIndex, std::function<void(std::optional<int>)> answered)
{
    QList<QAbstractButton *> added;
    QMessageBox *box = buildAlert(message, informative, buttons, parent, cancelIndex, added);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [box, added, answered = std::move(answered)] {
        // A box that finishes without one of its buttons clicked gives -1 here, which is passed on
        // as no value. The box is still there to be read, as closing it only schedules its
        // deletion.
        const auto index = added.indexOf(box->clickedButton());
        if (answered)
            answered(index < 0 ? std::nullopt : std::optional<int>(int(index)));
    });
    box->open();
    return box;
}

std::optional<int> runAlert(const QString &message, const QString &informative, const QStringList &buttons, QWidget *parent,
                            int cancelIndex)
{
    QList<QAbstractButton *> added;
    std::unique_ptr<QMessageBox> box(buildAlert(message, informative, buttons, parent, cancelIndex, added));
    // Blocks in a nested event loop, so timers and other events, and with them the pending work,
    // can move on before this returns.
    box->exec();
    const auto index = added.indexOf(box->clickedButton());
    if (index < 0)
        return std::nullopt;
    return int(index);
}

void confirmQuit(TerminateAnswer answer)
{
    // Passes the function, not its result, so that the work is read once for the question and
    // again for the log at the answer.
    confirmQuit(&PendingWork::current, std::move(answer));
}

void confirmQuit(const PendingWorkSource &pending, TerminateAnswer answer)
{
    // For the replies given at once. It borrows `answer`, so it must not be called after `answer`
    // has been moved into the alert's callback below.
    const auto reply = [&answer](TerminateReply value) {
        if (answer)
            answer(value);
    };
    if (g_quitConfirmationSkipped)
        return reply(TerminateReply::Now);
    // A repeated request is cancelled straight away, while the first one keeps its callback and
    // gets the user's real answer.
    if (g_openQuitQuestion) {
        bringForward(g_openQuitQuestion);
        return reply(TerminateReply::Cancel);
    }
    const auto question = quitQuestion(pending());
    if (!question)
        return reply(TerminateReply::Now);
    g_openQuitQuestion = openAlert(
        question->message, question->informative,
        {QString::fromUtf8(QuitQuestion::kKeepRunning), QString::fromUtf8(QuitQuestion::kQuitAnyway)}, nullptr, 0,
        [pending, answer = std::move(answer)](std::optional<int> chosen) {
            // Index 1 is Quit Anyway. Index 0 and no value both compare unequal, so a dismissed
            // question keeps the application running.
            const bool quit = chosen == 1;
            logQuitAnswer(pending(), quit);
            if (answer)
                answer(quit ? TerminateReply::Now : TerminateReply::Cancel);
        });
}

// The blocking form of confirmQuit(), for a caller that needs the reply as a return value.
TerminateReply confirmQuitBeforeSessionEnds()
{
    if (g_quitConfirmationSkipped)
        return TerminateReply::Now;
    const auto question = quitQuestion(PendingWork::current());
    if (!question)
        return TerminateReply::Now;
    const auto chosen = runAlert(question->message, question->informative,
                                 {QString::fromUtf8(QuitQuestion::kKeepRunning), QString::fromUtf8(QuitQuestion::kQuitAnyway)});
    const bool quit = chosen == 1;
    logQuitAnswer(PendingWork::current(), quit);
    return quit ? TerminateReply::Now : TerminateReply::Cancel;
}

void terminateApplication(std::function<void(bool quitting)> done)
{
    // With nothing pending, or with the guard skipped, this callback runs before
    // terminateApplication() returns; otherwise it runs once the question is answered. exit() only
    // tells the event loop to end and then returns, so `done` is still called with true.
    confirmQuit([done = std::move(done)](TerminateReply reply) {
        const bool quitting = reply == TerminateReply::Now;
        // exit(), not quit(): quit() first asks every window to close, and the
        // station window answers a close with its own dialog.
        if (quitting)
            QCoreApplication::exit(0);
        if (done)
            done(quitting);
    });
}

namespace {

// The close dialogs' answer, carried out against the work pending now.
void carryOutCloseAnswer(const QString &key, PendingWork shown, const QString &logPrefix, const std::function<void()> &close)
{
    // Read afresh, since the dialog did not block and a recording may have started or ended behind
    // it. A cancelled answer matches neither branch below and is only logged.
    const PendingWork now = PendingWork::current();
    Log::shared().info("app", logPrefix + key + pendingWorkSummary(now));
    if (key == kCloseWindow || key == kCloseSettings) {
        if (close)
            close();
    } else if (key == kQuit || key == kRelaunch) {
        // If new work began while the dialog was open, its text did not mention it. The quit then
        // goes without the skip flag, so terminateApplication() asks about that work.
        if (closeAnswerSkipsQuitGuard(shown, now)) {
            quitSkippingGuard(key);
        } else if (key == kRelaunch) {
            relaunchAfterQuit(QString(), {});
        } else {
            terminateApplication();
        }
    }
}

} // namespace

void confirmCloseWindow(QWidget *stationWindow)
{
    // One snapshot words the dialog and is also kept for the callback, which compares it with the
    // work pending at the answer.
    const PendingWork work = PendingWork::current();
    const bool panel = StationNavigation::videoStatusPanel() != nullptr;
    const auto waysBack = StationNavigation::waysBackText(panel);
    const CloseDialog dialog = closeWindowDialog(work, stationWindow != nullptr, waysBack, panel);
    // The window can be destroyed before the answer comes; the pointer is then null and closing
    // does nothing.
    QPointer<QWidget> window(stationWindow);
    openAlert(dialog.message, dialog.informative, dialog.buttons, stationWindow, 0,
              [keys = dialog.keys, work, window](std::optional<int> chosen) {
                  carryOutCloseAnswer(keyAt(keys, chosen), work, QStringLiteral("✕ pressed: "), [window] {
                      if (window)
                          StationNavigation::hideStationWindow(window);
                  });
              });
}

void confirmCloseSettings(QWidget *settingsWindow)
{
    const PendingWork work = PendingWork::current();
    const CloseDialog dialog = closeSettingsDialog(work);
    QPointer<QWidget> window(settingsWindow);
    openAlert(dialog.message, dialog.informative, dialog.buttons, settingsWindow, 0,
              [keys = dialog.keys, work, window](std::optional<int> chosen) {
                  carryOutCloseAnswer(keyAt(keys, chosen), work, QStringLiteral("Settings ✕ pressed: "), [window] {
                      // Hiding sends no close event and keeps the window, so
                      // QuilVideoApp::openSettingsWindow() can show the same one again.
                      if (window)
                          window->hide();
                  });
              });
}

} // namespace quil
