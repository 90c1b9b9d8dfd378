/*
 * Presents one item of a list in a detail view and pages to its neighbours. The items, the
 * presented index and the host's hooks are the inputs; refresh() turns them into what is shown and
 * runs after each change. The detail view is built for the first item that has info, then reused
 * and hidden when there is nothing to show. Paging from inside also reports the new index to the
 * host.
 */
#include "QuilUIKit/InspectorSheet.h"

#include "QuilUIKit/PhotoDetailPreview.h"
#include "QuilUIKit/PhotoDetailView.h"

#include <QVBoxLayout>

namespace quil {

InspectorSheet::InspectorSheet(const QStringList &items, std::optional<int> presentedIndex, Hooks hooks,
                               QWidget *parent)
    : QWidget(parent)
    , m_items(items)
    , m_index(presentedIndex)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("inspectorSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

InspectorSheet::~InspectorSheet() = default;

void InspectorSheet::setItems(const QStringList &items)
{
    m_items = items;
    refresh();
}

void InspectorSheet::setPresentedIndex(std::optional<int> index)
{
    if (m_index == index)
        return;
    m_index = index;
    refresh();
}

void InspectorSheet::reload()
{
    refresh();
}

PhotoDetailView *InspectorSheet::detailView() const
{
    // A hidden view counts as none, since it is kept for the next item.
    return m_detail && !m_detail->isHidden() ? m_detail : nullptr;
}

void InspectorSheet::page(int index)
{
    // Set before the signal, so a host that answers with setPresentedIndex(index) meets the
    // equality check there and causes no extra refresh.
    m_index = index;
    Q_EMIT presentedIndexChanged(index);
    refresh();
}

void InspectorSheet::refresh()
{
    std::optional<UnifiedPhotoInfo> info;
    // No index, or one outside the list, is treated like an item without info. This matters when
    // setItems() shortens the list below the index.
    const bool valid = m_index && *m_index >= 0 && *m_index < m_items.size();
    if (valid && m_hooks.infoFor)
        info = m_hooks.infoFor(m_items[*m_index]);
    if (!info) {
        if (m_detail)
            m_detail->hide();
        // Forgotten here, so presenting the same index again later prefetches again.
        m_prefetched.reset();
        return;
    }
    const int index = *m_index;
    const int count = int(m_items.size());
    PhotoDetailView::Item item;
    item.info = *info;
    item.currentIndex = index;
    item.totalCount = count;
    // For index 0 of 3 the number is 1, with a next item but no previous one.
    item.displayNumber = index + 1;
    item.canGoPrevious = index >= 1;
    item.canGoNext = index + 1 < count;
    item.onPrevious = [this, index] { page(index - 1); };
    item.onNext = [this, index] { page(index + 1); };
    auto *preview = new PhotoDetailPreview(m_hooks.thumbnailFor ? m_hooks.thumbnailFor(m_items[index]) : QImage());
    if (!m_detail) {
        // The info drawer starts open.
        m_detail = new PhotoDetailView(std::move(item), true, preview, this);
        connect(m_detail, &PhotoDetailView::dismissRequested, this, &InspectorSheet::dismissRequested);
        layout()->addWidget(m_detail);
    } else {
        m_detail->setItem(std::move(item), preview);
        m_detail->show();
    }
    // Prefetches once per presented index, so reload() on the same one does not repeat it. The
    // hook calls read from a copy of the list, which stays the same even if a hook calls
    // setItems().
    if (m_hooks.prefetch && m_prefetched != index) {
        m_prefetched = index;
        // The shown item first, then the one before and the one after.
        const QStringList items = m_items;
        m_hooks.prefetch(items[index]);
        if (index - 1 >= 0)
            m_hooks.prefetch(items[index - 1]);
        if (index + 1 < items.size())
            m_hooks.prefetch(items[index + 1]);
    }
}

} // namespace quil
