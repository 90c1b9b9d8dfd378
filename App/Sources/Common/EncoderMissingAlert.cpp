/*
 * Keeps at most one alert box in step with the check. Signals from the check and changes of
 * m_inWindow lead to refresh(), which creates the box, leaves it alone or withdraws it.
 */
#include "Common/EncoderMissingAlert.h"

#include "Common/OperatorPromptAlert.h"
#include "Common/EncoderCheck.h"

#include <QMessageBox>

namespace quil {

EncoderMissingAlert::EncoderMissingAlert(QWidget *window, EncoderCheck &check, bool busy, bool inWindow)
    : QObject(window)
    , m_window(window)
    , m_check(check)
    , m_busy(busy)
    , m_inWindow(inWindow)
{
    connect(&check, &EncoderCheck::alertPendingChanged, this, &EncoderMissingAlert::refresh);
    connect(&check, &EncoderCheck::problemChanged, this, &EncoderMissingAlert::refresh);
    // The alert may have been pending before this object existed, and no signal would report that.
    refresh();
}

EncoderMissingAlert::~EncoderMissingAlert()
{
    withdraw();
}

void EncoderMissingAlert::withdraw()
{
    // Taken down because it may no longer show here (the window went small or
    // away): the alert stays pending, so the prompt panel shows it instead.
    if (QMessageBox *alert = m_alert) {
        // Forgotten and disconnected first, so that closing the box cannot reach dismissAlert()
        // and clear the pending alert.
        m_alert.clear();
        alert->disconnect(this);
        OperatorPromptAlert::withdraw(alert);
    }
}

void EncoderMissingAlert::setBusy(bool busy)
{
    // Takes effect with the next box; one already on screen keeps its buttons.
    m_busy = busy;
}

void EncoderMissingAlert::setInWindow(bool inWindow)
{
    if (m_inWindow == inWindow)
        return;
    m_inWindow = inWindow;
    refresh();
}

void EncoderMissingAlert::refresh()
{
    const bool presented = m_inWindow && m_check.alertPending() && m_check.problem().has_value();
    if (!presented) {
        withdraw();
        return;
    }
    // A box already up keeps its text even if the problem changes.
    if (m_alert)
        return;
    const auto prompt = m_check.prompt(m_busy ? EncoderCheck::Busy::Yes : EncoderCheck::Busy::No);
    if (!prompt)
        return;
    m_alert = OperatorPromptAlert::create(*prompt, m_window);
    m_alert->setObjectName(QStringLiteral("encoderMissingAlert"));
    connect(m_alert, &QDialog::finished, this, [this] { m_check.dismissAlert(); });
    m_alert->open();
}

} // namespace quil
