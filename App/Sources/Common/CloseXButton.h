#pragma once

#include <QAbstractButton>

namespace quil {

// A round 24-pixel button showing an X: grey, red while the pointer is over
// it on a faint circle that darkens while pressed. `help` is its tooltip and
// accessible name. Main thread; owned by its parent widget.
class CloseXButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 24;

    explicit CloseXButton(const QString &help, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};

} // namespace quil
