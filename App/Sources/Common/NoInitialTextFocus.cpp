#include "Common/NoInitialTextFocus.h"

#include "Common/TextInputHit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

namespace quil {

NoInitialTextFocus::NoInitialTextFocus(QWidget *form)
    : QWidget(form)
{
    setObjectName(QStringLiteral("noInitialTextFocus"));
    makeFocusHolder(this);
}

void NoInitialTextFocus::showEvent(QShowEvent *event)
{
    // A window shown again after it was closed shows its children again too.
    QWidget::showEvent(event);
    clearFocusSoon();
}

void NoInitialTextFocus::clearFocusSoon()
{
    // The window manager activates a window after it appears, and Qt then
    // focuses the first field: clear again once that has happened.
    m_userActed = false;
    if (m_runningSeries++ == 0)
        qApp->installEventFilter(this);
    dropTextFocus();
    QPointer<NoInitialTextFocus> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->dropTextFocus();
        QTimer::singleShot(100ms, self.data(), [self] {
            self->dropTextFocus();
            if (--self->m_runningSeries == 0)
                qApp->removeEventFilter(self);
        });
    });
}

void NoInitialTextFocus::dropTextFocus()
{
    QWidget *focused = window()->focusWidget();
    if (!isVisible() || m_userActed || !isTextInput(focused))
        return;
    endEditing(this);
}

bool NoInitialTextFocus::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && widget->window() == window()) {
        if (event->type() == QEvent::KeyPress)
            m_userActed = true;
        else if (event->type() == QEvent::MouseButtonPress &&
                 isTextInputHit(window(), static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))
            m_userActed = true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quil
