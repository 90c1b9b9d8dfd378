#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class QAbstractButton;
class QButtonGroup;

namespace quil {

// The segmented tab picker of a tabbed settings window: one small checkable
// segment per (title, tag) pair in list order, the segment of the selected tag
// highlighted, held at its ideal size. It keeps no selection of its own: it
// highlights what `selection.read` gives and writes a chosen segment's tag
// through `selection.write`, so the owner decides what a tag shows and whether
// it is remembered. After a change made elsewhere the owner calls
// showSelection(). Windows here have no centre slot in a tool bar: owners put
// the picker centred in a top row of their own. Main thread.
class SettingsTabsToolbarItem : public QWidget {
    Q_OBJECT
public:
    template<typename Tag>
    struct Selection {
        std::function<Tag()> read;
        std::function<void(const Tag &)> write;
    };
    template<typename Tag>
    using Tabs = QList<std::pair<QString, Tag>>;

    template<typename Tag>
    SettingsTabsToolbarItem(Selection<Tag> selection, const Tabs<Tag> &tabs, QWidget *parent = nullptr)
        : SettingsTabsToolbarItem(
              titlesOf(tabs),
              [read = std::move(selection.read), tabs] {
                  const Tag selected = read();
                  for (qsizetype i = 0; i < tabs.size(); ++i) {
                      if (tabs.at(i).second == selected)
                          return int(i);
                  }
                  return -1;
              },
              [write = std::move(selection.write), tabs](int index) { write(tabs.at(index).second); }, parent)
    {
    }

    int count() const;
    QString tabText(int index) const;
    // The highlighted segment; -1 when the selection is no tab's tag.
    int currentIndex() const;
    QAbstractButton *segment(int index) const;

    // Highlights the segment of the tag the selection reads now; writes nothing.
    void showSelection();

Q_SIGNALS:
    // The operator chose the segment at `index`; its tag has been written.
    void chosen(int index);

private:
    SettingsTabsToolbarItem(const QStringList &titles, std::function<int()> selectedIndex,
                            std::function<void(int)> choose, QWidget *parent);

    template<typename Tag>
    static QStringList titlesOf(const Tabs<Tag> &tabs)
    {
        QStringList titles;
        for (const auto &tab : tabs)
            titles.append(tab.first);
        return titles;
    }

    void choose(int index);

    std::function<int()> m_selectedIndex;
    std::function<void(int)> m_choose;
    QButtonGroup *m_group;
    QList<QAbstractButton *> m_segments;
};

} // namespace quil
