#pragma once

#include "QuilRQ7UploadUIKit/RQ7Tint.h"

#include <QuilRQ7Upload/RQ7AccountCheck.h>

#include <QWidget>

class QLabel;
class QToolButton;

namespace quil {

// The account check on one line: a status symbol, what the service said and
// a button that asks again at once, which spins while a check runs and takes
// the accent colour under the pointer. Follows the check. Main thread.
class RQ7AccountCheckRow : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QString symbol; // empty: none
        RQ7Tint symbolTint = RQ7Tint::Secondary;
        QString text;   // rich text only for the event's name
        RQ7Tint textTint = RQ7Tint::Secondary;
        friend bool operator==(const Look &, const Look &) = default;
    };

    explicit RQ7AccountCheckRow(RQ7AccountCheck &check, QWidget *parent = nullptr);

    static Look lookOf(const RQ7AccountCheck::State &state);
    // The button spins while a check runs or none has finished yet.
    static bool spinsFor(const RQ7AccountCheck::State &state, bool isChecking);

    bool isSpinning() const;
    bool isHovering() const { return m_hovering; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshButton();

    RQ7AccountCheck &m_check;
    QLabel *m_symbol;
    QLabel *m_text;
    QToolButton *m_again;
    QWidget *m_spinner; // over the button, shown instead of its symbol
    bool m_hovering = false;
};

} // namespace quil
