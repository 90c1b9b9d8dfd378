/*
 * Holds the customer now being served as four optional values: code, email, mobile and start time.
 * begin() checks the code before it touches any of them, then fills them through the setters, and
 * end() empties them the same way. A setter stores and signals only when its value differs, so
 * calling end() twice emits nothing the second time.
 */
#include "QuilVideoCore/ActiveCustomerSession.h"

#include "QuilVideoCore/QuilVideoNaming.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>

namespace quil {

namespace {

// Optionals compare none and an empty text as different, which QString's == does not.
bool same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both hold a text or neither does by now. The isNull() test tells a null text from an empty
    // one, which == takes as equal.
    return !a || (a->isNull() == b->isNull() && *a == *b);
}

} // namespace

ActiveCustomerSession::ActiveCustomerSession(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

bool ActiveCustomerSession::begin(const QString &code, std::optional<QString> email, std::optional<QString> mobile)
{
    const QString trimmed = code.trimmed();
    // A refused code returns before the first setter, so a session already running stays as it
    // was.
    if (trimmed.isEmpty() || !QuilVideoNaming::isSafeCustomerID(trimmed))
        return false;
    setCustomerCode(trimmed);
    setEmail(std::move(email));
    setMobile(std::move(mobile));
    setStartedAt(m_clock.now());
    return true;
}

bool ActiveCustomerSession::matches(const QString &code) const
{
    return m_customerCode && FileSystem::sameName(code.trimmed(), *m_customerCode);
}

void ActiveCustomerSession::end()
{
    setCustomerCode(std::nullopt);
    setEmail(std::nullopt);
    setMobile(std::nullopt);
    setStartedAt(std::nullopt);
}

void ActiveCustomerSession::setCustomerCode(std::optional<QString> value)
{
    if (same(m_customerCode, value))
        return;
    m_customerCode = std::move(value);
    Q_EMIT customerCodeChanged();
}

void ActiveCustomerSession::setEmail(std::optional<QString> value)
{
    if (same(m_email, value))
        return;
    m_email = std::move(value);
    Q_EMIT emailChanged();
}

void ActiveCustomerSession::setMobile(std::optional<QString> value)
{
    if (same(m_mobile, value))
        return;
    m_mobile = std::move(value);
    Q_EMIT mobileChanged();
}

void ActiveCustomerSession::setStartedAt(std::optional<QDateTime> value)
{
    if (m_startedAt == value)
        return;
    m_startedAt = std::move(value);
    Q_EMIT startedAtChanged();
}

} // namespace quil
