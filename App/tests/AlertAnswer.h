#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>


namespace quil::test {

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
