#pragma once

#include <QFrame>

namespace quil {

// The card that covers the middle of the Sales Station's window while a
// purchase is being made: a busy indicator and "Processing Your Movie for
// Purchase!" / "Please Wait…". It keeps itself centred over its parent and
// above the parent's other children. Main thread; a child of the window's content.
class SalesProcessingCard : public QFrame {
    Q_OBJECT
public:
    explicit SalesProcessingCard(QWidget *parent);

    // Shows the card centred on top, or hides it.
    void setShown(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();
};

} // namespace quil
