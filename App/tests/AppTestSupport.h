#pragma once

#include <QuilLog/Log.h>
#include <QuilLog/LogEntry.h>
#include <QuilLog/LogSink.h>

#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>

namespace quil::test {

// Collects "category|message" of every entry while it is installed, then puts the old sinks back.
class CapturedLog {
public:
    CapturedLog()
        : m_saved(Log::shared().sinks())
        , m_sink(std::make_shared<Sink>())
    {
        Log::shared().setSinks({m_sink});
    }
    ~CapturedLog() { Log::shared().setSinks(m_saved); }
    QStringList lines() const
    {
        std::lock_guard lock(m_sink->mutex);
        return m_sink->lines;
    }

private:
    struct Sink : LogSink {
        void write(const LogEntry &entry) override
        {
            std::lock_guard lock(mutex);
            lines << entry.category + QLatin1Char('|') + entry.message;
        }
        mutable std::mutex mutex;
        QStringList lines;
    };
    std::vector<std::shared_ptr<LogSink>> m_saved;
    std::shared_ptr<Sink> m_sink;
};

// Answers the next modal alert by clicking the button titled `title`, as an
// operator would; records the alert's text and buttons it saw.
class AlertAnswer : public QObject {
public:
    explicit AlertAnswer(QString title)
        : m_title(std::move(title))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
                if (!button->text().isEmpty())
                    buttons << button->text();
            }
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
                if (button->text() == m_title) {
                    m_poll.stop();
                    answered = true;
                    button->click();
                    return;
                }
            }
            buttons.clear();
        });
        m_poll.start(10);
    }
    bool answered = false;
    QStringList buttons;

private:
    QString m_title;
    QTimer m_poll;
};

} // namespace quil::test
