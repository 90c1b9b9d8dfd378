#pragma once

#include <QByteArray>
#include <QString>

namespace quil {

// One writer to the system journal for a fixed identifier and category, the
// counterpart of a system logger object. Cheap to keep; any thread may send.
class SystemJournal {
public:
    enum class Priority { Fault, Error, Notice, Info, Debug };

    // `identifier` becomes SYSLOG_IDENTIFIER, `category` the QUIL_CATEGORY field.
    SystemJournal(const QString &identifier, const QString &category);

    const QString &identifier() const { return m_identifier; }
    const QString &category() const { return m_category; }

    // Sends one message; returns 0 or a negative errno when no journal takes it.
    // Never throws: a logger must not fail because the journal is away.
    int send(Priority priority, const QString &message) const;

private:
    QString m_identifier;
    QString m_category;
    QByteArray m_identifierField; // "SYSLOG_IDENTIFIER=..." built once
    QByteArray m_categoryField;   // "QUIL_CATEGORY=..."
};

} // namespace quil
