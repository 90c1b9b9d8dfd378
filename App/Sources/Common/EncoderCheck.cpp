/*
 * Tracks whether the script has a problem and whether an alert about it is still due. check() asks
 * the source and updates three values through setters that signal real changes; prompt() turns the
 * present problem into text and actions, and those actions lead back to quitAndFix() or
 * continueWithBuiltIn(). Both clear the pending alert but leave the problem in place, so other
 * notices can go on showing it.
 */
#include "Common/EncoderCheck.h"

#include <QuilLog/Log.h>

#include <QCoreApplication>
#include <QPointer>

namespace quil {

namespace {

constexpr auto kLogCategory = "pipeline";

} // namespace

EncoderCheck::EncoderCheck(ProblemSource source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

EncoderCheck &EncoderCheck::shared()
{
    // Parented to the application so that it goes before the event loop does.
    static QPointer<EncoderCheck> check;
    // The pointer turns null when the application deletes the object, so a later call makes a new
    // one instead of using a dangling pointer.
    if (!check)
        check = new EncoderCheck([] { return PipelineProvider::scriptProblem(); }, QCoreApplication::instance());
    return *check;
}

void EncoderCheck::check(const QString &reason)
{
    const auto found = m_source();
    if (found) {
        // An unchanged problem is neither logged nor announced again, however often the check
        // runs.
        if (m_problem == found)
            return;
        Log::shared().error(kLogCategory, found->missingText() + QStringLiteral(" (") + reason
                                              + QStringLiteral(") — using the built-in encoder. ffmpeg checked at ")
                                              + found->ffmpegPathsChecked.join(QStringLiteral(", ")));
        // A different problem following a first one is logged and stored but raises no second
        // alert. The pending flag is set before the problem, so a listener to alertPendingChanged
        // may still find no problem here; problemChanged follows and lets it look again.
        if (!m_alertShownThisRun) {
            setAlertShownThisRun(true);
            setAlertPending(true);
        }
        setProblem(found);
        return;
    }
    if (m_problem) {
        Log::shared().info(kLogCategory, QStringLiteral("ffmpeg script available again (") + reason + u')');
        // Re-arms the alert: the next problem found after this counts as new and is shown again.
        setAlertShownThisRun(false);
        setAlertPending(false);
    }
    setProblem(std::nullopt);
}

std::optional<OperatorPrompt> EncoderCheck::prompt(Busy busy)
{
    if (!m_problem)
        return std::nullopt;
    OperatorPrompt prompt;
    prompt.title = m_problem->alertTitle();
    prompt.message = m_problem->message();
    // The prompt may outlive this object, so its actions hold a guarded pointer and do nothing
    // once the check is gone.
    const QPointer<EncoderCheck> self(this);
    OperatorPrompt::Action continueAction;
    continueAction.title = QStringLiteral("Continue with Built-in Encoder");
    continueAction.perform = [self, busy] {
        if (self)
            self->continueWithBuiltIn(busy);
    };
    // While busy, continuing is the single action and therefore the default one. Otherwise
    // quitting is the default and continuing is plain.
    if (busy == Busy::Yes) {
        prompt.message += QStringLiteral("\n\nA recording is in progress or waiting to be processed, so QuilVideo keeps "
                                         "running. Quit and fix it once the queue is empty.");
        continueAction.role = OperatorPrompt::Action::Role::defaultAction;
        prompt.actions = {continueAction};
        return prompt;
    }
    OperatorPrompt::Action quitAction;
    quitAction.title = QStringLiteral("Quit and Fix Problem");
    quitAction.role = OperatorPrompt::Action::Role::defaultAction;
    quitAction.perform = [self] {
        if (self)
            self->quitAndFix();
    };
    continueAction.role = OperatorPrompt::Action::Role::plain;
    prompt.actions = {quitAction, continueAction};
    return prompt;
}

void EncoderCheck::quitAndFix()
{
    // Cleared before the quit handler runs, so the alert is no longer pending even if the quit is
    // then called off.
    setAlertPending(false);
    Log::shared().error(kLogCategory, QStringLiteral("Quit and Fix Problem chosen: ")
                                          + (m_problem ? m_problem->missingText() : QStringLiteral("?")));
    if (m_quit)
        m_quit();
}

void EncoderCheck::continueWithBuiltIn(Busy busy)
{
    setAlertPending(false);
    Log::shared().info(kLogCategory, QStringLiteral("Continue with Built-in Encoder chosen")
                                         + (busy == Busy::Yes ? QStringLiteral(" (a take was recording or queued)") : QString()));
}

void EncoderCheck::setProblem(const std::optional<Problem> &problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void EncoderCheck::setAlertPending(bool pending)
{
    if (m_alertPending == pending)
        return;
    m_alertPending = pending;
    Q_EMIT alertPendingChanged(pending);
}

void EncoderCheck::setAlertShownThisRun(bool shown)
{
    if (m_alertShownThisRun == shown)
        return;
    m_alertShownThisRun = shown;
    Q_EMIT alertShownThisRunChanged(shown);
}

} // namespace quil
