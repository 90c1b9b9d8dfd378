/*
 * Decides where each operator prompt goes from one snapshot of the station's state, storing
 * nothing and causing no side effects. The order of the tests in pendingPromptKind is the
 * priority, and both the route and the action list start from its answer, so they agree on which
 * prompt is due. routePrompt covers the panel and the calls that bring the window back, while
 * inWindow covers what the window draws itself. windowCanShow links the two: it refuses a prompt
 * that the panel is already showing.
 */
#include "CameraStation/Window/PromptRouting.h"

#include "Common/StandalonePromptPanel.h"
#include "Common/StandalonePrompts.h"

namespace quil {

std::optional<OperatorPromptKind> PromptRouting::pendingPromptKind(const Situation &s)
{
    if (s.showEntrySheet)
        return OperatorPromptKind::customerEntry();
    if (s.trimDue)
        return OperatorPromptKind::trim();
    if (s.confirmation)
        return OperatorPromptKind::confirmation(*s.confirmation);
    if (s.interruptedNotice)
        return OperatorPromptKind::recordingInterrupted();
    if (s.encoderAlertPending && s.encoderProblem)
        return OperatorPromptKind::encoderMissing();
    return std::nullopt;
}

PromptRouting::Route PromptRouting::route(const Situation &s)
{
    return {pendingPromptKind(s), s.hidden, s.compact};
}

QList<PromptRouting::Action> PromptRouting::routePrompt(const Situation &s)
{
    using Kind = Action::Kind;
    QList<Action> actions;
    const auto due = pendingPromptKind(s);
    auto panel = s.panel;
    // A panel whose prompt is not the due one goes first. Resetting the local copy lets the test
    // below treat the panel as empty: with the encoder prompt in the panel and the entry due, the
    // list becomes dismissPanel, then presentEntryInPanel.
    if (panel && panel != due) {
        actions.append({Kind::dismissPanel,
                        due ? QStringLiteral("replaced by ") + StandalonePrompts::kindLabel(*due)
                            : QStringLiteral("answered or no longer pending"),
                        std::nullopt});
        panel.reset();
    }
    // A visible full-size window shows the prompt itself, and a panel already showing the due
    // prompt is left alone, so neither adds a step.
    if (!due || !(s.hidden || s.compact) || panel == due)
        return actions;

    using Case = OperatorPromptKind::Case;
    switch (due->kind()) {
    case Case::customerEntry:
        actions.append({Kind::presentEntryInPanel, {}, std::nullopt});
        break;
    case Case::trim:
        // A compact window gets both steps, in this order; one that is hidden at full size gets
        // only the first.
        actions.append({Kind::showHiddenWindow, QStringLiteral("trim"), std::nullopt});
        if (s.compact)
            actions.append({Kind::growToFull, QStringLiteral("trim"), std::nullopt});
        break;
    case Case::recordingInterrupted:
        actions.append({Kind::showInterruptedInPanel, {}, std::nullopt});
        break;
    case Case::encoderMissing:
        actions.append({Kind::showEncoderInPanel, {}, std::nullopt});
        break;
    case Case::confirmation:
        actions.append({Kind::showConfirmationInPanel, {}, due->confirmationId()});
        break;
    }
    return actions;
}

bool PromptRouting::windowCanShow(const Situation &s, const OperatorPromptKind &kind)
{
    return !s.hidden && !s.compact && s.panel != kind;
}

PromptRouting::InWindow PromptRouting::inWindow(const Situation &s)
{
    InWindow shown;
    shown.entrySheet = s.showEntrySheet && windowCanShow(s, OperatorPromptKind::customerEntry());
    // The trim always shows in the window; the routing brings the window back for it.
    shown.trimSheet = s.trimDue;
    // No priority applies here: each prompt is tested by itself, so the entry sheet and a
    // confirmation can both be set at once.
    if (s.confirmation && windowCanShow(s, OperatorPromptKind::confirmation(*s.confirmation)))
        shown.confirmationAlert = s.confirmation;
    shown.interruptedAlert = s.interruptedNotice && windowCanShow(s, OperatorPromptKind::recordingInterrupted());
    // Only a permission, given without looking at whether an encoder alert is pending.
    shown.encoderAlertAllowed = windowCanShow(s, OperatorPromptKind::encoderMissing());
    return shown;
}

bool PromptRouting::trimDue(const VideoJobQueue::Snapshot &snapshot)
{
    const auto job = snapshot.jobAwaitingTrim();
    return job && !job->rawURL.isEmpty();
}

bool PromptRouting::stationIsBusy(bool recording, const VideoJobQueue::Snapshot &snapshot)
{
    return recording || snapshot.processing.has_value() || !snapshot.waiting.isEmpty();
}

} // namespace quil
