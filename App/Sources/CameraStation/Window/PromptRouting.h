#pragma once

#include "Common/OperatorPromptKind.h"

#include <QuilVideoCore/VideoJobQueue.h>

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quil {

// Where the Camera Station's questions to the operator go, as pure functions
// of the situation: inside the station window while it is visible at full
// size, else in the floating prompt panel, except a trim, which brings the
// window back (and grows it to full) instead. A prompt is shown in one place
// only: the window never shows what the panel shows, and a prompt the panel
// shows stays there until it is answered or replaced. The caller carries the
// answers out (PromptRoutingCarrier). Any thread.
class PromptRouting {
public:
    // What the routing reads, taken at one moment.
    struct Situation {
        bool showEntrySheet = false;        // the model asks for the customer-ID entry
        bool trimDue = false;               // a job awaits its trim (with its raw take)
        std::optional<QUuid> confirmation;  // the id of the model's pending confirmation
        bool interruptedNotice = false;     // the job manager holds an interrupted-recording notice
        bool encoderAlertPending = false;   // the encoder check still has to tell the operator…
        bool encoderProblem = false;        // …about a problem it has now
        bool hidden = false;                // the station window is hidden; the station runs on
        bool compact = false;               // the window is in the compact or mini layout
        std::optional<OperatorPromptKind> panel; // what the prompt panel shows now
    };

    // The situation the routing reacts to; it runs again only when this changes.
    struct Route {
        std::optional<OperatorPromptKind> kind;
        bool hidden = false;
        bool compact = false;
        friend bool operator==(const Route &, const Route &) = default;
    };

    // One step for the views to carry out, in order.
    struct Action {
        enum class Kind {
            dismissPanel,            // StandalonePrompts.dismiss with `reason`
            presentEntryInPanel,     // the customer-ID entry in the panel
            showHiddenWindow,        // bring the hidden window back, `reason`
            growToFull,              // grow a compact or mini window to full, `reason`
            showConfirmationInPanel, // the confirmation `confirmation`, while the model still holds it
            showInterruptedInPanel,  // the interrupted notice, while it is still set
            showEncoderInPanel,      // the encoder prompt, when the check gives one
        };
        Kind kind;
        QString reason;
        std::optional<QUuid> confirmation;
        friend bool operator==(const Action &, const Action &) = default;
    };

    // What the window shows itself.
    struct InWindow {
        bool entrySheet = false;
        bool trimSheet = false;
        std::optional<QUuid> confirmationAlert;
        bool interruptedAlert = false;
        bool encoderAlertAllowed = false; // the encoder alert's in-window switch
        friend bool operator==(const InWindow &, const InWindow &) = default;
    };

    static constexpr auto kEntryPanelTitle = "Please Enter Child's Name/ID";

    // The prompt due now: entry, trim, confirmation, interrupted notice,
    // encoder alert, first match wins; none when nothing is due.
    static std::optional<OperatorPromptKind> pendingPromptKind(const Situation &situation);
    static Route route(const Situation &situation);
    // What to do when the route changed (and once at the start).
    static QList<Action> routePrompt(const Situation &situation);
    // The window may show `kind`: visible, at full size, and not in the panel.
    static bool windowCanShow(const Situation &situation, const OperatorPromptKind &kind);
    static InWindow inWindow(const Situation &situation);
    // A job awaits its trim and names its raw take: the trim sheet's source.
    static bool trimDue(const VideoJobQueue::Snapshot &snapshot);
    // A take is recording or the job manager has work in hand.
    static bool stationIsBusy(bool recording, const VideoJobQueue::Snapshot &snapshot);
};

} // namespace quil
