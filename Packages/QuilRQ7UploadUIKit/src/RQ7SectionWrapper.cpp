/*
 * Attaches a section-drawing function to a container as a direct child object; find() climbs
 * through the parents, so the nearest container wins.
 */
#include "QuilRQ7UploadUIKit/RQ7SectionWrapper.h"

#include "QuilRQ7UploadUIKit/RQ7Section.h"

#include <QWidget>

namespace quil {

RQ7SectionWrapper::RQ7SectionWrapper(Function wrap, QWidget *container)
    : QObject(container)
    , m_wrap(std::move(wrap))
{
}

void RQ7SectionWrapper::set(QWidget *container, Function wrap)
{
    // The old holder goes first, so a container has at most one; an empty wrap leaves none.
    delete container->findChild<RQ7SectionWrapper *>(QString(), Qt::FindDirectChildrenOnly);
    if (wrap)
        new RQ7SectionWrapper(std::move(wrap), container);
    for (auto *section : container->findChildren<RQ7Section *>())
        section->rebuild();
}

RQ7SectionWrapper::Function RQ7SectionWrapper::find(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (const auto *holder = widget->findChild<RQ7SectionWrapper *>(QString(), Qt::FindDirectChildrenOnly))
            return holder->m_wrap;
    }
    return {};
}

} // namespace quil
