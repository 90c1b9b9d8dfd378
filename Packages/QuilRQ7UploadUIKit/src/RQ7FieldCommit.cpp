/*
 * Hands a line edit's text to a callback when editing finishes and, with Settle::After, also once
 * kSettle has passed after an edit. m_committed holds the last text handed on or set from outside,
 * and an equal text isn't handed on again.
 */
#include "QuilRQ7UploadUIKit/RQ7FieldCommit.h"

#include <QuilPlatform/Clock.h>

#include <QLineEdit>

namespace quil {

RQ7FieldCommit::RQ7FieldCommit(QLineEdit *field, QString committed, Settle settle, Commit commit, Clock &clock)
    : QObject(field)
    , m_field(field)
    , m_committed(std::move(committed))
    , m_settle(settle)
    , m_commit(std::move(commit))
    , m_clock(clock)
{
    // editingFinished comes with Enter and with the loss of focus.
    connect(field, &QLineEdit::editingFinished, this, &RQ7FieldCommit::commitNow);
    connect(field, &QLineEdit::textEdited, this, &RQ7FieldCommit::edited);
}

void RQ7FieldCommit::setCommitted(const QString &text)
{
    // Stops a pending wait from handing on the field's text after the new value is set.
    m_settleTask.cancel();
    m_committed = text;
}

void RQ7FieldCommit::commitNow()
{
    m_settleTask.cancel();
    handOn();
}

void RQ7FieldCommit::handOn()
{
    const QString text = m_field->text();
    if (text == m_committed)
        return;
    // Set before the callback, so a commit triggered from inside it finds nothing new.
    m_committed = text;
    m_commit(text);
}

void RQ7FieldCommit::edited()
{
    if (m_settle != Settle::After)
        return;
    m_settleTask.start([this](CancelToken token) { return settleFlow(std::move(token)); });
}

QCoro::Task<> RQ7FieldCommit::settleFlow(CancelToken token)
{
    co_await m_clock.sleep(kSettle, token);
    if (!token.isCancelled())
        handOn();
}

} // namespace quil
