#pragma once

#include <QUuid>

namespace quil {

// Which operator prompt is on screen. Two confirmations are equal when their
// identifiers are; each other kind equals only itself. A plain value.
class OperatorPromptKind {
public:
    enum class Case { confirmation, customerEntry, trim, recordingInterrupted, encoderMissing };

    static OperatorPromptKind confirmation(QUuid id) { return OperatorPromptKind(Case::confirmation, id); }
    static OperatorPromptKind customerEntry() { return OperatorPromptKind(Case::customerEntry); }
    static OperatorPromptKind trim() { return OperatorPromptKind(Case::trim); }
    static OperatorPromptKind recordingInterrupted() { return OperatorPromptKind(Case::recordingInterrupted); }
    static OperatorPromptKind encoderMissing() { return OperatorPromptKind(Case::encoderMissing); }

    Case kind() const { return m_case; }
    // The confirmation's identifier; null for the other kinds.
    QUuid confirmationId() const { return m_id; }

    friend bool operator==(const OperatorPromptKind &, const OperatorPromptKind &) = default;

private:
    explicit OperatorPromptKind(Case kind, QUuid id = {}) : m_case(kind), m_id(id) {}

    Case m_case;
    QUuid m_id; // null unless a confirmation
};

} // namespace quil
