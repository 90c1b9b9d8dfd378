#include "Common/EncoderMissingAlert.h"

#include "Common/OperatorPromptAlert.h"
#include "Common/EncoderCheck.h"

#include <QMessageBox>

namespace quil {

EncoderMissingAlert::EncoderMissingAlert(QWidget *window, EncoderCheck &check)
    : QObject(window)
    , m_window(window)
    , m_check(check)
{
    connect(&check, &EncoderCheck::alertPendingChanged, this, &EncoderMissingAlert::refresh);
    connect(&check, &EncoderCheck::problemChanged, this, &EncoderMissingAlert::refresh);
    refresh();
}

void EncoderMissingAlert::setBusy(bool busy)
{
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
        if (m_alert)
            m_alert->close();
        return;
    }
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
