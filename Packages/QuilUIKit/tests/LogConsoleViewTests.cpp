/*
 * Tests the log console view against an in-memory sink: each test fills the sink, builds a view,
 * drives its child widgets by object name and checks the rows, labels, clipboard or opened URLs.
 * The logger's minimum level is shared by the whole process and decides what a new view shows, so
 * tests that depend on it set it before building the view, and the fixture puts the old level back
 * afterwards.
 */
#include <QuilUIKit/LogConsoleView.h>
#include <QuilUIKit/LogRow.h>

#include <QuilLog/Log.h>
#include <QuilLog/MemoryLogSink.h>

#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The fixed local time makes the formatted line predictable; the last 10 is milliseconds and
// prints as .010.
LogEntry entry(const char *message, LogLevel level = LogLevel::Info, const char *category = "app")
{
    LogEntry e;
    e.timestamp = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    e.level = level;
    e.category = QString::fromUtf8(category);
    e.message = QString::fromUtf8(message);
    return e;
}

QStringList shownMessages(const LogConsoleView &view)
{
    QStringList result;
    for (const LogEntry &e : view.shownEntries())
        result.append(e.message);
    return result;
}

QStringList items(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

class LogConsoleViewTest : public testing::Test {
protected:
    void SetUp() override { m_savedLevel = Log::shared().minimumLevel(); }
    void TearDown() override { Log::shared().setMinimumLevel(m_savedLevel); }

    // Names the missing widget in the failure message. As a missing child counts as a failure,
    // tests for absence call findChild() directly.
    template<typename T>
    T *child(const QWidget &view, const char *name)
    {
        T *found = view.findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    LogLevel m_savedLevel = LogLevel::Info;
};

} // namespace

TEST_F(LogConsoleViewTest, ShowsItsControlsAndCounts)
{
    // The picker takes its first choice from the logger's level, so Debug makes it start at
    // "Verbose (all)".
    Log::shared().setMinimumLevel(LogLevel::Debug);
    MemoryLogSink sink(100);
    sink.append(entry("one"));
    LogConsoleView view(&sink);
    EXPECT_EQ(items(child<QComboBox>(view, "levelPicker")),
              (QStringList{"Errors only", "Normal (info + errors)", "Verbose (all)"}));
    EXPECT_EQ(child<QComboBox>(view, "levelPicker")->currentText(), QStringLiteral("Verbose (all)"));
    EXPECT_EQ(view.minLevel(), LogLevel::Debug);
    EXPECT_EQ(child<QLineEdit>(view, "searchField")->placeholderText(), QStringLiteral("Filter"));
    EXPECT_GE(child<QLineEdit>(view, "searchField")->minimumWidth(), 120);
    EXPECT_EQ(child<QCheckBox>(view, "autoscrollBox")->text(), QStringLiteral("Auto-scroll"));
    EXPECT_TRUE(child<QCheckBox>(view, "autoscrollBox")->isChecked());
    EXPECT_EQ(child<QPushButton>(view, "copyAllButton")->text(), QStringLiteral("Copy All"));
    EXPECT_EQ(child<QPushButton>(view, "clearButton")->text(), QStringLiteral("Clear"));
    // This view was given no file path, so it has neither the button nor the path label.
    EXPECT_EQ(view.findChild<QPushButton *>(QStringLiteral("revealButton")), nullptr);
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("pathLabel")), nullptr);
    EXPECT_EQ(child<QLabel>(view, "countLabel")->text(), QStringLiteral("1 of 1 lines"));
    EXPECT_EQ(items(child<QComboBox>(view, "categoryPicker")), (QStringList{"All", "app"}));

    auto *list = child<QListView>(view, "logList");
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("2024-03-05 07:08:09.010 [I] [app] one"));
    EXPECT_EQ(first.data(Qt::FontRole).value<QFont>().pointSize(), 11);
    EXPECT_EQ(LogRow(entry("x", LogLevel::Error)).color(list->palette()), QColor(Qt::red));
    EXPECT_EQ(LogRow(entry("x", LogLevel::Error)).text(), QStringLiteral("2024-03-05 07:08:09.010 [E] [app] x"));
}

TEST_F(LogConsoleViewTest, LevelPickerFiltersAndSetsTheLoggersLevel)
{
    Log::shared().setMinimumLevel(LogLevel::Info);
    MemoryLogSink sink(100);
    sink.append(entry("bad", LogLevel::Error));
    sink.append(entry("good", LogLevel::Info));
    // Appending straight to the sink bypasses the logger's level, so the debug entry is stored
    // although the level is Info.
    sink.append(entry("detail", LogLevel::Debug));
    LogConsoleView view(&sink);
    EXPECT_EQ(shownMessages(view), (QStringList{"bad", "good"}));
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::Info); // building the view changes nothing

    child<QComboBox>(view, "levelPicker")->setCurrentIndex(0);
    EXPECT_EQ(shownMessages(view), QStringList{"bad"});
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::Error);
    // The first number counts the rows that pass the filter, the second everything in the sink.
    EXPECT_EQ(child<QLabel>(view, "countLabel")->text(), QStringLiteral("1 of 3 lines"));

    child<QComboBox>(view, "levelPicker")->setCurrentIndex(2);
    EXPECT_EQ(shownMessages(view), (QStringList{"bad", "good", "detail"}));
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::Debug);
}

TEST_F(LogConsoleViewTest, CategoryAndSearchFilters)
{
    Log::shared().setMinimumLevel(LogLevel::Debug);
    MemoryLogSink sink(100);
    sink.append(entry("queued", LogLevel::Info, "jobs"));
    sink.append(entry("Upload DONE", LogLevel::Info, "upload"));
    sink.append(entry("odd one", LogLevel::Info, "All"));
    sink.append(entry("started", LogLevel::Info, "app"));
    LogConsoleView view(&sink);
    auto *picker = child<QComboBox>(view, "categoryPicker");
    // The first "All" is the picker's own item and the second comes from the entry of that
    // category. The categories follow in sorted order, not in the order they were appended.
    EXPECT_EQ(items(picker), (QStringList{"All", "All", "app", "jobs", "upload"}));
    EXPECT_EQ(view.categories(), items(picker));

    picker->setCurrentIndex(3);
    // Qt emits activated only for a user's choice, not for setCurrentIndex(), so the test emits it
    // itself.
    Q_EMIT picker->activated(3);
    EXPECT_EQ(shownMessages(view), QStringList{"queued"});
    picker->setCurrentIndex(1); // the entry category "All" means no filter, like the first item
    Q_EMIT picker->activated(1);
    EXPECT_EQ(shownMessages(view).size(), 4);

    // The category filter is off again at this point, so the searches run over all four entries.
    auto *search = child<QLineEdit>(view, "searchField");
    search->setText(QStringLiteral("DONE"));
    EXPECT_EQ(shownMessages(view), QStringList{"Upload DONE"});
    search->setText(QStringLiteral("upload done"));
    EXPECT_EQ(shownMessages(view), QStringList{"Upload DONE"});
    // No message contains this word, so the match comes from the category "jobs", again regardless
    // of case.
    search->setText(QStringLiteral("JOBS"));
    EXPECT_EQ(shownMessages(view), QStringList{"queued"});
    // The formatted row does contain a blank before "queued". That nothing matches shows that
    // message and category are searched, not the whole line, and that the blank is not trimmed.
    search->setText(QStringLiteral(" queued"));
    EXPECT_TRUE(shownMessages(view).isEmpty()); // used as typed
}

TEST_F(LogConsoleViewTest, CopyAllAndClear)
{
    Log::shared().setMinimumLevel(LogLevel::Info);
    MemoryLogSink sink(100);
    sink.append(entry("one", LogLevel::Error));
    sink.append(entry("hidden", LogLevel::Debug));
    sink.append(entry("two"));
    LogConsoleView view(&sink);
    // Only the rows that pass the filter are copied, joined by line breaks with none at the end;
    // the debug entry is left out.
    child<QPushButton>(view, "copyAllButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("2024-03-05 07:08:09.010 [E] [app] one\n2024-03-05 07:08:09.010 [I] [app] two"));
    child<QPushButton>(view, "clearButton")->click();
    // Clearing empties the sink itself, including the entry the filter had hidden.
    EXPECT_TRUE(sink.entries().isEmpty());
    EXPECT_EQ(child<QLabel>(view, "countLabel")->text(), QStringLiteral("0 of 0 lines"));
}

TEST_F(LogConsoleViewTest, FollowsTheNewestRowOnlyWhenTheRowCountChanges)
{
    Log::shared().setMinimumLevel(LogLevel::Info);
    // Filled exactly to its capacity, so the next entry pushes out the oldest and the row count
    // stays at 60.
    MemoryLogSink sink(60);
    for (int i = 0; i < 60; ++i)
        sink.append(entry("filler"));
    LogConsoleView view(&sink);
    view.resize(500, 200);
    view.show();
    QScrollBar *bar = child<QListView>(view, "logList")->verticalScrollBar();
    // Sixty rows must overflow the 200-high view. Without a scroll range, value and maximum would
    // both be 0 and the checks below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // At capacity: one in, one out, same number of rows, no scrolling.
    bar->setValue(0);
    sink.write(entry("newest"));
    // The test waits for the entry to arrive, since write() need not have delivered it on return.
    ASSERT_TRUE(test::waitFor([&] { return sink.entries().last().message == QStringLiteral("newest"); }));
    EXPECT_EQ(view.shownEntries().size(), 60);
    EXPECT_EQ(bar->value(), 0);

    // With room for 100 the next entry adds a row, 60 becoming 61, and the view jumps from the top
    // to the end.
    sink.setCapacity(100);
    sink.append(entry("more"));
    EXPECT_EQ(view.shownEntries().size(), 61);
    EXPECT_EQ(bar->value(), bar->maximum());

    child<QCheckBox>(view, "autoscrollBox")->setChecked(false);
    bar->setValue(0);
    // The row count grows again here, so only the unticked box keeps the list at the top.
    sink.append(entry("quiet"));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(LogConsoleViewTest, RevealShowsTheFileOrItsFolder)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/q.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file only has to exist; it stays empty.
    file.close();
    MemoryLogSink sink(10);
    LogConsoleView view(&sink, path);
    view.resize(400, 300);
    EXPECT_EQ(child<QPushButton>(view, "revealButton")->text(), QStringLiteral("Reveal"));
    EXPECT_EQ(child<QLabel>(view, "pathLabel")->toolTip(), path);
    // The file path does not add rows: the count comes from the sink, which is empty.
    EXPECT_EQ(child<QLabel>(view, "countLabel")->text(), QStringLiteral("0 of 0 lines"));

    // No file manager on the test bus: the folder is opened instead.
    test::OpenedUrls opened;
    child<QPushButton>(view, "revealButton")->click();
    ASSERT_TRUE(test::waitFor([&] { return opened.urls.size() == 1; }));
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(dir.path()));

    // Neither the file nor its folder "gone" exists, so the nearest existing folder above them is
    // expected.
    LogConsoleView missing(&sink, dir.path() + QStringLiteral("/gone/q.log"));
    missing.reveal();
    // The recorder still holds the first URL, so the second request brings the count to 2.
    ASSERT_TRUE(test::waitFor([&] { return opened.urls.size() == 2; }));
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(dir.path()));
}
