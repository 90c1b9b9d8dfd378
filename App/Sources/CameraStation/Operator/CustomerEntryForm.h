#pragma once

#include <QuilVideoCore/EntryValidation.h>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quil {

// The customer-ID entry: one field for the customer's name, the validation
// message under it, Cancel and Start. Return starts; a valid entry is handed
// on once through `accepted`, Cancel through `cancelled`. Shown in the
// station window or in the standalone prompt panel; main thread.
class CustomerEntryForm : public QWidget {
    Q_OBJECT
public:
    explicit CustomerEntryForm(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *messageLabel() const { return m_message; }

Q_SIGNALS:
    void accepted(const quil::EntryValidation::Outcome &outcome);
    void cancelled();

private:
    void submit();

    QLineEdit *m_field;
    QLabel *m_message;
    QPushButton *m_start;
    bool m_answered = false;
};

} // namespace quil
