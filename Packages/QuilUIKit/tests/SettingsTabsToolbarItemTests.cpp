/*
 * Tests a segmented picker that holds no selection of its own but reads and writes it through a
 * pair of functions from its owner. A click passes the segment's tag to the writer, and the picker
 * then shows whatever the reader returns, so the owner has the last word. A change made by the
 * owner itself appears after a call to showSelection. A short test of the small window title
 * follows.
 */
#include <QuilUIKit/SettingsTabsToolbarItem.h>
#include <QuilUIKit/SmallWindowTitle.h>

#include <QAbstractButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The last case has no tab below, so it can stand for a selection the picker does not know.
enum class Page { pref, morePref, uploads, general, elsewhere };

const SettingsTabsToolbarItem::Tabs<Page> kFourTabs{{QStringLiteral("Pref"), Page::pref},
                                                   {QStringLiteral("More Pref"), Page::morePref},
                                                   {QStringLiteral("Uploads"), Page::uploads},
                                                   {QStringLiteral("General"), Page::general}};

// The owner's storage: what a window's setting would hold.
struct Owner {
    Page stored = Page::uploads;
    // When false, a write is counted but not stored, which is how an owner refuses a choice.
    bool keeps = true;
    int writes = 0;
    // Both functions capture this, so the owner must stay where it is and outlive the picker; the
    // tests declare it first for that reason.
    SettingsTabsToolbarItem::Selection<Page> selection()
    {
        return {[this] { return stored; },
                [this](const Page &page) {
                    ++writes;
                    if (keeps)
                        stored = page;
                }};
    }
};

// Returns the state of all segments, so that a second highlighted segment would be noticed as
// well.
QList<bool> highlighted(const SettingsTabsToolbarItem &picker)
{
    QList<bool> checked;
    for (int i = 0; i < picker.count(); ++i)
        checked.append(picker.segment(i)->isChecked());
    return checked;
}

} // namespace

TEST(SettingsTabsToolbarItem, ShowsOneSegmentPerTabInOrderWithTheSelectedOneHighlighted)
{
    Owner owner;
    SettingsTabsToolbarItem picker(owner.selection(), kFourTabs);
    ASSERT_EQ(picker.count(), 4);
    EXPECT_EQ(picker.tabText(0), QStringLiteral("Pref"));
    EXPECT_EQ(picker.tabText(1), QStringLiteral("More Pref"));
    EXPECT_EQ(picker.tabText(2), QStringLiteral("Uploads"));
    EXPECT_EQ(picker.tabText(3), QStringLiteral("General"));
    // The owner starts with uploads, which is the third tab.
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_EQ(highlighted(picker), (QList<bool>{false, false, true, false}));
    EXPECT_EQ(owner.writes, 0) << "showing the selection writes nothing";
    // Held at its ideal size: a wider row does not stretch it.
    EXPECT_EQ(picker.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(picker.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

TEST(SettingsTabsToolbarItem, ChoosingASegmentWritesItsTagAndTheOwnerDecides)
{
    Owner owner;
    SettingsTabsToolbarItem picker(owner.selection(), kFourTabs);
    QSignalSpy chosen(&picker, &SettingsTabsToolbarItem::chosen);

    picker.segment(1)->click();
    EXPECT_EQ(owner.stored, Page::morePref);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(highlighted(picker), (QList<bool>{false, true, false, false}));
    ASSERT_EQ(chosen.size(), 1);
    // The signal carries the segment's index, not its tag.
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);

    // An owner that keeps its tag keeps its segment highlighted.
    owner.keeps = false;
    picker.segment(3)->click();
    // The writer was called a second time, yet the stored page did not change, so the highlight
    // goes back to segment 1.
    EXPECT_EQ(owner.writes, 2);
    EXPECT_EQ(owner.stored, Page::morePref);
    EXPECT_EQ(picker.currentIndex(), 1);

    // A change made elsewhere shows once the owner asks; a tag no tab has highlights none.
    owner.stored = Page::general;
    // The picker is not told about a plain assignment to stored, so it has to be asked to read
    // again.
    picker.showSelection();
    EXPECT_EQ(picker.currentIndex(), 3);
    owner.stored = Page::elsewhere;
    picker.showSelection();
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(highlighted(picker), (QList<bool>{false, false, false, false}));
    owner.keeps = true;
    // A choice must also work from the state with no highlight, where there is no earlier segment
    // to clear.
    picker.segment(0)->click();
    EXPECT_EQ(owner.stored, Page::pref);
    EXPECT_EQ(highlighted(picker), (QList<bool>{true, false, false, false}));
}

// The size, weight, single line and leading margin are fixed values of the title, read back here
// without showing it.
TEST(SmallWindowTitle, IsOneSmallSemiboldLineSetInFromTheLeadingEdge)
{
    SmallWindowTitle title(QStringLiteral("Settings"));
    EXPECT_EQ(title.text(), QStringLiteral("Settings"));
    EXPECT_EQ(title.font().pointSizeF(), 13);
    EXPECT_EQ(title.font().weight(), QFont::DemiBold);
    EXPECT_FALSE(title.wordWrap());
    EXPECT_EQ(title.contentsMargins().left(), 16);
}
