/*
 * Lays an unpainted widget beneath the other children of a content widget, so that a left click on
 * an empty spot takes the keyboard focus away from the window's focused field. An event filter on
 * the content keeps the layer at full size and at the bottom.
 */
#include "QuilUIKit/FocusResignLayer.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

namespace quil {

namespace {

void resignFocusIn(QWidget *window)
{
    if (!window)
        return;
    if (QWidget *focused = window->focusWidget())
        focused->clearFocus();
}

} // namespace

FocusResignLayer::FocusResignLayer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("focusResignLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
}

FocusResignLayer *FocusResignLayer::install(QWidget *content)
{
    auto *layer = new FocusResignLayer(content);
    layer->setGeometry(content->rect());
    layer->lower();
    layer->show();
    content->installEventFilter(layer);
    return layer;
}

void FocusResignLayer::resignActiveWindowFocus()
{
    resignFocusIn(QApplication::activeWindow());
}

void FocusResignLayer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !isWindow())
        resignFocusIn(window());
    // Consumed here: nothing below sees the click.
    event->accept();
}

bool FocusResignLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Lowered again for each new child, so the layer never covers a control and takes its clicks.
    if (watched == parent() && event->type() == QEvent::ChildAdded)
        lower();
    return false;
}

} // namespace quil
