#pragma once

#include "Common/OperatorPrompt.h"
#include "CameraStation/Window/PromptRouting.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace quil {

class EncoderCheck;
class EncoderMissingAlert;
class StandalonePrompts;

// Carries out PromptRouting for the Camera Station root window: runs the
// routing's actions against the prompt panel and the window, presents the
// confirmation, interrupted-notice and missing-encoder alerts over the window itself, and
// tells the window which of its own sheets may show. The root window calls
// update() with the situation whenever one of its parts changes; the routing
// runs when the route changed (and at the first update), the in-window
// presentation at every update and one event-loop turn after the panel
// changed. Owned by the root window; main thread.
class PromptRoutingCarrier : public QObject {
    Q_OBJECT
public:
    // Where the prompts' contents and answers come from.
    struct Sources {
        std::function<std::optional<OperatorPrompt::Confirmation>()> confirmation; // the model's, now
        OperatorPrompt::ClearConfirmation clearConfirmation;
        std::function<QWidget *()> entryContent;   // the customer-entry form, for the panel (taken over)
        std::function<void()> cancelEntry;          // the model's entry request becomes false
        std::function<std::optional<QString>()> interruptedNotice;
        std::function<void()> dismissInterruptedNotice;
        std::function<std::optional<OperatorPrompt>()> encoderPrompt; // for the station's busy state now
        EncoderCheck *encoderCheck = nullptr;      // whose alert the window shows at full size
        std::function<bool()> stationBusy;         // recording, or jobs processing or waiting
        std::function<void(const QString &reason)> showHiddenWindow;
        std::function<void(const QString &reason)> growToFull;
    };
    using InWindowPresenter = std::function<void(const PromptRouting::InWindow &)>;

    // The parts that do not depend on the model, from the shared job manager,
    // station navigation, compact station and encoder check; the model's parts (confirmation,
    // clearConfirmation, entryContent, cancelEntry, encoderPrompt, stationBusy) are left empty.
    static Sources stationSources();

    PromptRoutingCarrier(Sources sources, StandalonePrompts &prompts, QObject *parent = nullptr);
    ~PromptRoutingCarrier() override;

    // The window the in-window alerts are modal over; none shows without one.
    void setWindow(QWidget *window);
    // Told the in-window state after every presentation step.
    void setInWindowPresenter(InWindowPresenter presenter);

    // The situation now; its `panel` is taken from the prompt panel.
    void update(PromptRouting::Situation situation);

    PromptRouting::InWindow inWindow() const { return m_inWindow; }
    QMessageBox *confirmationAlert() const { return m_confirmationAlert; }
    QMessageBox *interruptedAlert() const { return m_interruptedAlert; }
    QMessageBox *encoderAlert() const;

private:
    void carryOut(const PromptRouting::Action &action);
    void present();
    void presentConfirmationAlert(const std::optional<QUuid> &id);
    void presentInterruptedAlert(bool shown);

    Sources m_sources;
    StandalonePrompts &m_prompts;
    QPointer<QWidget> m_window;
    InWindowPresenter m_presenter;
    PromptRouting::Situation m_situation;
    std::optional<PromptRouting::Route> m_route; // none before the first update
    PromptRouting::InWindow m_inWindow;
    QPointer<QMessageBox> m_confirmationAlert;
    QUuid m_confirmationAlertId;
    QPointer<QMessageBox> m_interruptedAlert;
    QPointer<EncoderMissingAlert> m_encoderAlert;
    bool m_presentQueued = false;
};

} // namespace quil
