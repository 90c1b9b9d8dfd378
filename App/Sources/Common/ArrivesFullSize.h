#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace quil {

// Holds a view back (hidden) until its window is large enough to show it: a
// window that arrives smaller than `minimum` first grows its content to
// `grownTo`, keeping its top-left corner and staying on its screen, and the
// view appears one event-loop turn after that. A full-screen window is never
// resized. Main thread; owned by the view.
class ArrivesFullSize : public QObject {
    Q_OBJECT
public:
    ArrivesFullSize(QWidget *content, QSize minimum, QSize grownTo, QString label);

    bool isReady() const { return m_ready; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkSoon();
    void check();
    void becomeReady();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
    QSize m_minimum;
    QSize m_grownTo;
    QString m_label;
    bool m_ready = false;
    bool m_checkPending = false;
};

} // namespace quil
