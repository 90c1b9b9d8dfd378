#pragma once

#include <QuilCore/UnifiedPhotoInfo.h>

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quil {

class PhotoDetailView;

// Pages the photo detail view over the owner's items (named by identifiers):
// shows the item at the presented index, writes a new index when the viewer
// pages (presentedIndexChanged), and asks the owner to prefetch the shown item
// and its two neighbours. An absent or invalid index, or an item without facts,
// shows nothing. The content of a sheet or window: Done and Escape close a
// dialog that holds it and emit dismissRequested. Main thread; owned by its
// parent widget.
class InspectorSheet : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        std::function<std::optional<UnifiedPhotoInfo>(const QString &id)> infoFor;
        std::function<QImage(const QString &id)> thumbnailFor;
        std::function<void(const QString &id)> prefetch; // optional
    };

    InspectorSheet(const QStringList &items, std::optional<int> presentedIndex, Hooks hooks, QWidget *parent = nullptr);
    ~InspectorSheet() override;

    void setItems(const QStringList &items);
    void setPresentedIndex(std::optional<int> index);
    std::optional<int> presentedIndex() const { return m_index; }
    // The owner's facts or thumbnails changed: build the shown item again.
    void reload();

    // The detail view while an item is shown, else null.
    PhotoDetailView *detailView() const;

    QSize sizeHint() const override { return {720, 640}; }

Q_SIGNALS:
    // Paging wrote a new index into the owner's binding.
    void presentedIndexChanged(int index);
    void dismissRequested();

private:
    void refresh();
    void page(int index);

    QStringList m_items;
    std::optional<int> m_index;
    Hooks m_hooks;
    PhotoDetailView *m_detail = nullptr;
    std::optional<int> m_prefetched;
};

} // namespace quil
