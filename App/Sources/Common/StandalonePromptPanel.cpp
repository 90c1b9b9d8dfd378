#include "Common/StandalonePromptPanel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace quil {

StandalonePromptPanel::StandalonePromptPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("standalonePromptPanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Hiding the application's other windows leaves the prompt up.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void StandalonePromptPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Copied first: the action may close this panel.
        if (const auto onEscape = m_onEscape)
            onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StandalonePromptPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
        return;
    QWidget::mousePressEvent(event);
}

void StandalonePromptPanel::closeEvent(QCloseEvent *event)
{
    // Only its buttons and Escape take the prompt down, never the window manager.
    if (!m_closingFromCode) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace quil
