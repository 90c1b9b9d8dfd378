#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLineEdit;

namespace quil {

class Clock;

// Hands a text field's value on only when the user has committed it: Enter,
// the field losing focus, or (with Settle::After) a pause in typing as long
// as the account check's settle. A half-typed value never goes anywhere, and
// a value equal to the last one handed on is not handed on again. Lives as
// long as the field. Main thread.
class RQ7FieldCommit : public QObject {
    Q_OBJECT

public:
    enum class Settle { Never, After };
    using Commit = std::function<void(const QString &text)>;

    static constexpr std::chrono::milliseconds kSettle{1500};

    // `committed` is the value the field starts from.
    RQ7FieldCommit(QLineEdit *field, QString committed, Settle settle, Commit commit, Clock &clock);

    const QString &committed() const { return m_committed; }
    // The field now shows `text`, set from elsewhere: it counts as committed.
    void setCommitted(const QString &text);
    // Commits what the field shows now.
    void commitNow();

private:
    void edited();
    void handOn();
    QCoro::Task<> settleFlow(CancelToken token);

    QLineEdit *m_field;
    QString m_committed;
    Settle m_settle;
    Commit m_commit;
    Clock &m_clock;
    AsyncTask m_settleTask;
};

} // namespace quil
