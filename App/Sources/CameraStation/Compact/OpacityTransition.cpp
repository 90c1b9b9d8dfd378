#include "CameraStation/Compact/OpacityTransition.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace quil {

namespace {

constexpr const char *kFadeName = "opacityTransition";

// Fades `view` from its present opacity to `to`. Qt draws an effect inside
// another effect wrongly, so the effects of the view's children rest while it
// fades; `finished` runs with them still resting.
QPropertyAnimation *fade(QWidget *view, qreal from, qreal to, std::chrono::milliseconds duration)
{
    // The last transition wins: a fade still running would fight it.
    delete view->findChild<QPropertyAnimation *>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(from);
    for (QWidget *child : view->findChildren<QWidget *>()) {
        if (QGraphicsEffect *own = child->graphicsEffect(); own && own->isEnabled()) {
            own->setEnabled(false);
            own->setProperty("restsForFade", true);
        }
    }
    auto *animation = new QPropertyAnimation(effect, "opacity", view);
    animation->setObjectName(QLatin1String(kFadeName));
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

void OpacityTransition::enter(QWidget *view, std::chrono::milliseconds duration)
{
    if (duration.count() > 0) {
        QPropertyAnimation *animation = fade(view, 0.0, 1.0, duration);
        QObject::connect(animation, &QAbstractAnimation::finished, view, [view] {
            // In: the view paints plainly again, with its children's own effects.
            view->setGraphicsEffect(nullptr);
            for (QWidget *child : view->findChildren<QWidget *>()) {
                if (QGraphicsEffect *own = child->graphicsEffect(); own && own->property("restsForFade").toBool()) {
                    own->setProperty("restsForFade", QVariant());
                    own->setEnabled(true);
                }
            }
        });
    }
    view->show();
}

void OpacityTransition::leave(QWidget *view, std::chrono::milliseconds duration)
{
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (duration.count() <= 0 || !view->isVisible()) {
        view->hide();
        view->deleteLater();
        return;
    }
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    QPropertyAnimation *animation = fade(view, effect ? effect->opacity() : 1.0, 0.0, duration);
    QObject::connect(animation, &QAbstractAnimation::finished, view, &QObject::deleteLater);
}

} // namespace quil
