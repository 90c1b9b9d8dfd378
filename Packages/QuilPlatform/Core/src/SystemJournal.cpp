/*
 * Writes messages to the systemd journal as records of four fields. The identifier and category
 * fields are built once in the constructor, and send adds the message and priority for each call.
 * Source location fields are suppressed, as they would name this wrapper rather than its caller.
 */
#include "QuilPlatform/SystemJournal.h"

#include <sys/uio.h>
#include <syslog.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace quil {

namespace {

int syslogPriority(SystemJournal::Priority priority)
{
    switch (priority) {
    case SystemJournal::Priority::Fault:
        return LOG_CRIT;
    case SystemJournal::Priority::Error:
        return LOG_ERR;
    case SystemJournal::Priority::Notice:
        return LOG_NOTICE;
    case SystemJournal::Priority::Info:
        return LOG_INFO;
    case SystemJournal::Priority::Debug:
        return LOG_DEBUG;
    }
    return LOG_INFO;
}

} // namespace

SystemJournal::SystemJournal(const QString &identifier, const QString &category)
    : m_identifier(identifier),
      m_category(category),
      m_identifierField("SYSLOG_IDENTIFIER=" + identifier.toUtf8()),
      m_categoryField("QUIL_CATEGORY=" + category.toUtf8())
{
}

int SystemJournal::send(Priority priority, const QString &message) const
{
    // sd_journal_sendv takes each field whole, so a message with line breaks
    // or a '%' stays one record and is never read as a format.
    const QByteArray messageField = "MESSAGE=" + message.toUtf8();
    // The journal wants the syslog level as decimal text: Error gives "PRIORITY=3".
    const QByteArray priorityField = "PRIORITY=" + QByteArray::number(syslogPriority(priority));
    // The entries only point into the byte arrays, which must outlive the call. The casts are
    // there because iovec has no const pointer.
    iovec fields[] = {
        {const_cast<char *>(messageField.constData()), size_t(messageField.size())},
        {const_cast<char *>(priorityField.constData()), size_t(priorityField.size())},
        {const_cast<char *>(m_identifierField.constData()), size_t(m_identifierField.size())},
        {const_cast<char *>(m_categoryField.constData()), size_t(m_categoryField.size())},
    };
    // The count must match the entries above. The result is 0 or a negative errno, left to the
    // caller.
    return sd_journal_sendv(fields, 4);
}

} // namespace quil
