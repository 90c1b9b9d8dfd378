/*
 * Watches the whole application's key and mouse presses, narrows them to this form's window while
 * a text input has the focus there, and then ends editing.
 */
#include "Common/EndEditingOnBackgroundClick.h"

#include "Common/TextInputHit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace quil {

EndEditingOnBackgroundClick::EndEditingOnBackgroundClick(QWidget *form)
    : QWidget(form)
{
    setObjectName(QStringLiteral("endEditingOnBackgroundClick"));
    makeFocusHolder(this);
    qApp->installEventFilter(this);
}

bool EndEditingOnBackgroundClick::hasOpenDialog() const
{
    // Dialogs parented to this window count although they are windows of their own; closed ones
    // that still exist do not.
    const auto dialogs = window()->findChildren<QDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog *dialog) { return dialog->isVisible(); });
}

bool EndEditingOnBackgroundClick::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    // Presses also pass through objects that are not widgets; these are skipped, as are presses in
    // other windows.
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *ownWindow = window();
    if (!widget || !isVisible() || widget->window() != ownWindow || !isTextInput(ownWindow->focusWidget()))
        return false;
    if (type == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape || hasOpenDialog())
            return false;
        endEditing(this);
        return true;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Global coordinates are used because the press may have arrived at any widget in the window.
    if (mouse->button() == Qt::LeftButton && !isTextInputHit(ownWindow, mouse->globalPosition().toPoint()))
        endEditing(this);
    return false;
}

} // namespace quil
