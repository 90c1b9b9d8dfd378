#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>


namespace quil::test {

// Answers the next modal alert by clicking the button titled `title`, as an
// operator would; records the alert's texts and buttons it saw.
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
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                text = box->text();
                informative = box->informativeText();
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
    // The alert's message and informative text, when it is a message box.
    QString text;
    QString informative;

private:
    QString m_title;
    QTimer m_poll;
};

} // namespace quil::test
