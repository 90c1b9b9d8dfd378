#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace quil::test {

// Keeps every Qt message (qDebug … qCritical) sent while alive, from any
// thread, and passes it on to the handler installed before. One at a time.
class MessageCapture {
public:
    MessageCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // Whether one message contains `text`.
    bool contains(const QString &text) const
    {
        std::lock_guard lock(m_mutex);
        for (const QString &message : m_messages) {
            if (message.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageCapture *self = s_current;
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_messages.append(message);
        }
        if (self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline MessageCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

} // namespace quil::test
