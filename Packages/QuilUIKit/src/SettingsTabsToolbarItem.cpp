#include "QuilUIKit/SettingsTabsToolbarItem.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace quil {

namespace {

// One joined row of segments: outer ends rounded, the chosen one in the
// selection colours, readable in light and dark palettes alike.
const char *const kSegmentStyle = R"(
QToolButton {
    border: 1px solid palette(mid);
    border-left-width: 0px;
    background: palette(button);
    color: palette(button-text);
    padding: 2px 12px;
}
QToolButton[segment="first"] { border-left-width: 1px; border-top-left-radius: 6px; border-bottom-left-radius: 6px; }
QToolButton[segment="last"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }
QToolButton[segment="only"] { border-left-width: 1px; border-radius: 6px; }
QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }
)";

} // namespace

SettingsTabsToolbarItem::SettingsTabsToolbarItem(const QStringList &titles, std::function<int()> selectedIndex,
                                                 std::function<void(int)> choose, QWidget *parent)
    : QWidget(parent)
    , m_selectedIndex(std::move(selectedIndex))
    , m_choose(std::move(choose))
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("settingsTabsToolbarItem"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto *segment = new QToolButton(this);
        segment->setText(titles.at(i));
        segment->setCheckable(true);
        segment->setFont(small);
        segment->setFocusPolicy(Qt::TabFocus);
        const char *place = titles.size() == 1 ? "only" : i == 0 ? "first" : i == titles.size() - 1 ? "last" : "middle";
        segment->setProperty("segment", QString::fromLatin1(place));
        m_group->addButton(segment, int(i));
        m_segments.append(segment);
        row->addWidget(segment);
    }
    setStyleSheet(QString::fromLatin1(kSegmentStyle));
    // Its ideal size in both directions: it never stretches with the row it is in.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, &SettingsTabsToolbarItem::choose);
    showSelection();
}

int SettingsTabsToolbarItem::count() const
{
    return int(m_segments.size());
}

QString SettingsTabsToolbarItem::tabText(int index) const
{
    return index >= 0 && index < count() ? m_segments.at(index)->text() : QString();
}

int SettingsTabsToolbarItem::currentIndex() const
{
    return m_group->checkedId();
}

QAbstractButton *SettingsTabsToolbarItem::segment(int index) const
{
    return index >= 0 && index < count() ? m_segments.at(index) : nullptr;
}

void SettingsTabsToolbarItem::showSelection()
{
    const int index = m_selectedIndex ? m_selectedIndex() : -1;
    // An exclusive group cannot show none checked: a tag no tab has leaves every segment plain.
    m_group->setExclusive(false);
    for (int i = 0; i < count(); ++i)
        m_segments.at(i)->setChecked(i == index);
    m_group->setExclusive(true);
}

void SettingsTabsToolbarItem::choose(int index)
{
    if (m_choose)
        m_choose(index);
    // The owner may have kept another tag: highlight what it holds now.
    showSelection();
    Q_EMIT chosen(index);
}

} // namespace quil
