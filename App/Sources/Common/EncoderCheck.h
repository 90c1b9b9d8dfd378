#pragma once

#include "Common/OperatorPrompt.h"
#include "Common/PipelineProvider.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quil {

// Whether the composing script can be used, and whether the operator still has
// to be told that it cannot. The alert comes up at most once while a problem
// lasts (even when the problem changes) and again only after a check found
// none. Never stops anything: takes fall back to the built-in engine on their
// own. One shared instance for the whole run; main thread only.
class EncoderCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool alertPending READ alertPending NOTIFY alertPendingChanged)
    Q_PROPERTY(bool alertShownThisRun READ alertShownThisRun NOTIFY alertShownThisRunChanged)
public:
    using Problem = PipelineProvider::ScriptProblem;
    using ProblemSource = std::function<std::optional<Problem>()>;

    // Whether a take is recording or jobs are queued: quitting is not offered then.
    enum class Busy { No, Yes };

    // `source` answers the present problem; the shared check asks PipelineProvider.
    explicit EncoderCheck(ProblemSource source, QObject *parent = nullptr);

    static EncoderCheck &shared();

    std::optional<Problem> problem() const { return m_problem; }
    bool alertPending() const { return m_alertPending; }
    bool alertShownThisRun() const { return m_alertShownThisRun; }

    // How a quit chosen in the prompt leaves: the application's one quit path,
    // which asks first when work is pending. Until set, the choice only logs.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // Looks again; `reason` names the caller in the log.
    void check(const QString &reason);

    // The prompt for the present problem; none without one.
    std::optional<OperatorPrompt> prompt(Busy busy);

    void quitAndFix();
    void continueWithBuiltIn(Busy busy);
    // The alert went away without a choice.
    void dismissAlert() { setAlertPending(false); }

Q_SIGNALS:
    void problemChanged();
    void alertPendingChanged(bool pending);
    void alertShownThisRunChanged(bool shown);

private:
    void setProblem(const std::optional<Problem> &problem);
    void setAlertPending(bool pending);
    void setAlertShownThisRun(bool shown);

    ProblemSource m_source;
    std::function<void()> m_quit;
    std::optional<Problem> m_problem;
    bool m_alertPending = false;
    bool m_alertShownThisRun = false;
};

} // namespace quil
