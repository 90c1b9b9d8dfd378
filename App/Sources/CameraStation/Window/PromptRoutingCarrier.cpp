/*
 * Turns the routing's decisions into calls on the prompt panel, the window and the alerts over it.
 * update() stores the situation, runs the actions when the route differs from the last one, and
 * then calls present(), which brings the in-window alerts in line and tells the presenter. A
 * change in the panel leads to present() alone, through a queued call. Contents are fetched from
 * the sources at the moment of showing, since the situation carries only flags and ids, and what
 * they describe may be gone by then.
 */
#include "CameraStation/Window/PromptRoutingCarrier.h"

#include "CameraStation/CompactStation.h"
#include "Common/OperatorPromptAlert.h"
#include "Jobs/RecordingJobs.h"
#include "Common/EncoderCheck.h"
#include "Common/EncoderMissingAlert.h"
#include "Common/StandalonePromptPanel.h"
#include "Common/StandalonePrompts.h"
#include "Common/StationNavigation.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace quil {

namespace {

// A QPointer becomes null only when its object is destroyed, so it is cleared by hand here. The
// caller can then create a replacement in the same pass without taking the old alert for a current
// one.
void withdraw(QPointer<QMessageBox> &alert)
{
    OperatorPromptAlert::withdraw(alert);
    alert.clear();
}

} // namespace

PromptRoutingCarrier::Sources PromptRoutingCarrier::stationSources()
{
    Sources sources;
    // The lambdas look up the shared job manager at each call, whereas the encoder check's address
    // is taken once, when the sources are built.
    sources.interruptedNotice = [] { return RecordingJobs::shared().interruptedNotice(); };
    sources.dismissInterruptedNotice = [] { RecordingJobs::shared().clearInterruptedNotice(); };
    sources.encoderCheck = &EncoderCheck::shared();
    sources.showHiddenWindow = [](const QString &reason) { StationNavigation::showHiddenStationWindow(reason); };
    sources.growToFull = [](const QString &reason) { CompactStation::growToFull(reason); };
    return sources;
}

PromptRoutingCarrier::PromptRoutingCarrier(Sources sources, StandalonePrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_prompts(prompts)
{
    // One turn later: an answer in the panel closes it before its action
    // clears the source, and the window must not show that prompt meanwhile.
    connect(&prompts, &StandalonePrompts::currentChanged, this, [this] {
        // Several panel changes within one turn share a single queued present(). Before the first
        // update there is no situation to present, so the signal is ignored.
        if (m_presentQueued || !m_route)
            return;
        m_presentQueued = true;
        // With `this` as the context, the call is dropped if the carrier is destroyed before the
        // turn comes.
        QTimer::singleShot(0, this, [this] {
            m_presentQueued = false;
            present();
        });
    });
}

PromptRoutingCarrier::~PromptRoutingCarrier()
{
    // None of the alerts has the carrier as its parent, so they have to be taken down here or they
    // could outlast it.
    OperatorPromptAlert::withdraw(m_confirmationAlert);
    OperatorPromptAlert::withdraw(m_interruptedAlert);
    delete m_encoderAlert.data();
}

QMessageBox *PromptRoutingCarrier::encoderAlert() const
{
    return m_encoderAlert ? m_encoderAlert->alert() : nullptr;
}

void PromptRoutingCarrier::setWindow(QWidget *window)
{
    if (m_window == window)
        return;
    // The alerts were made for the previous window, so they go before m_window changes; present()
    // then builds what is due over the new one. Deleting the encoder alert also nulls its
    // QPointer, which leaves none when the new window is null.
    withdraw(m_confirmationAlert);
    withdraw(m_interruptedAlert);
    delete m_encoderAlert.data();
    m_window = window;
    // Held back until the routing says the window may show it.
    if (m_window && m_sources.encoderCheck)
        m_encoderAlert = new EncoderMissingAlert(m_window, *m_sources.encoderCheck, false, false);
    if (m_route)
        present();
}

void PromptRoutingCarrier::setInWindowPresenter(InWindowPresenter presenter)
{
    m_presenter = std::move(presenter);
    // A presenter set after an update gets the last computed state at once instead of waiting for
    // the next change.
    if (m_route && m_presenter)
        m_presenter(m_inWindow);
}

void PromptRoutingCarrier::update(PromptRouting::Situation situation)
{
    // Whatever the caller put in `panel` is overwritten.
    situation.panel = m_prompts.current();
    m_situation = situation;
    const auto route = PromptRouting::route(situation);
    // The first update always gets in here, because an empty m_route equals no route. The route is
    // stored before the actions run, so an update() made from inside one of them with the same
    // route does not repeat them. The panel is not part of the route: a change there alone does
    // not run the routing again.
    if (route != m_route) {
        m_route = route;
        for (const auto &action : PromptRouting::routePrompt(situation))
            carryOut(action);
    }
    // Needed with an unchanged route too: a prompt of lower priority, which the route does not
    // name, may have come or gone.
    present();
}

void PromptRoutingCarrier::carryOut(const PromptRouting::Action &action)
{
    using Kind = PromptRouting::Action::Kind;
    // A source left empty makes its step do nothing.
    switch (action.kind) {
    case Kind::dismissPanel:
        m_prompts.dismiss(action.reason);
        break;
    case Kind::presentEntryInPanel:
        if (m_sources.entryContent)
            m_prompts.present(OperatorPromptKind::customerEntry(), QString::fromLatin1(PromptRouting::kEntryPanelTitle),
                              m_sources.entryContent(), m_sources.cancelEntry);
        break;
    case Kind::showHiddenWindow:
        if (m_sources.showHiddenWindow)
            m_sources.showHiddenWindow(action.reason);
        break;
    case Kind::growToFull:
        if (m_sources.growToFull)
            m_sources.growToFull(action.reason);
        break;
    case Kind::showConfirmationInPanel: {
        // Its source may have cleared since the situation was taken.
        const auto confirmation = m_sources.confirmation ? m_sources.confirmation() : std::nullopt;
        if (confirmation && confirmation->id == action.confirmation)
            m_prompts.showAlert(OperatorPromptKind::confirmation(confirmation->id),
                                OperatorPrompt::forConfirmation(*confirmation, m_sources.clearConfirmation));
        break;
    }
    case Kind::showInterruptedInPanel: {
        const auto notice = m_sources.interruptedNotice ? m_sources.interruptedNotice() : std::nullopt;
        if (notice)
            m_prompts.showAlert(OperatorPromptKind::recordingInterrupted(),
                                OperatorPrompt::forInterruptedNotice(*notice, m_sources.dismissInterruptedNotice));
        break;
    }
    case Kind::showEncoderInPanel: {
        const auto prompt = m_sources.encoderPrompt ? m_sources.encoderPrompt() : std::nullopt;
        if (prompt)
            m_prompts.showAlert(OperatorPromptKind::encoderMissing(), *prompt);
        break;
    }
    }
}

void PromptRoutingCarrier::present()
{
    // Read again because the actions just carried out, or the change that queued this call, may
    // have altered the panel since the situation was stored.
    m_situation.panel = m_prompts.current();
    m_inWindow = PromptRouting::inWindow(m_situation);
    presentConfirmationAlert(m_inWindow.confirmationAlert);
    presentInterruptedAlert(m_inWindow.interruptedAlert);
    if (m_encoderAlert) {
        // The busy state is passed on before the permission, so it is current by the time the
        // alert may show.
        m_encoderAlert->setBusy(m_sources.stationBusy && m_sources.stationBusy());
        m_encoderAlert->setInWindow(m_inWindow.encoderAlertAllowed);
    }
    if (m_presenter)
        m_presenter(m_inWindow);
}

void PromptRoutingCarrier::presentConfirmationAlert(const std::optional<QUuid> &id)
{
    // With an alert open for A and B now pending, A is withdrawn and the code goes on to create B.
    // If the id is unchanged the open alert stays, so repeated updates do not make it flicker.
    if (m_confirmationAlert && (!id || *id != m_confirmationAlertId))
        withdraw(m_confirmationAlert);
    if (!id || m_confirmationAlert || !m_window)
        return;
    const auto confirmation = m_sources.confirmation ? m_sources.confirmation() : std::nullopt;
    // The source may already hold another confirmation or none; nothing is shown then, and a later
    // update presents the new one.
    if (!confirmation || confirmation->id != *id)
        return;
    m_confirmationAlert =
        OperatorPromptAlert::create(OperatorPrompt::forConfirmation(*confirmation, m_sources.clearConfirmation), m_window);
    m_confirmationAlert->setObjectName(QStringLiteral("confirmationAlert"));
    m_confirmationAlertId = *id;
    // open() is modal to the window only and returns at once, so the rest of present() still runs
    // while the operator decides.
    m_confirmationAlert->open();
}

void PromptRoutingCarrier::presentInterruptedAlert(bool shown)
{
    if (!shown) {
        withdraw(m_interruptedAlert);
        return;
    }
    // The notice has no id to compare, so an alert that is already open is simply kept.
    if (m_interruptedAlert || !m_window)
        return;
    const auto notice = m_sources.interruptedNotice ? m_sources.interruptedNotice() : std::nullopt;
    if (!notice)
        return;
    m_interruptedAlert = OperatorPromptAlert::create(
        OperatorPrompt::forInterruptedNotice(*notice, m_sources.dismissInterruptedNotice), m_window);
    m_interruptedAlert->setObjectName(QStringLiteral("recordingInterruptedAlert"));
    m_interruptedAlert->open();
}

} // namespace quil
