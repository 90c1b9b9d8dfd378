/*
 * Drives LogViewerView through its widgets, found by object name, and checks what the user would
 * see. A test shows the view with a reader, lets it settle, clicks or types, then waits for the
 * result. Reading and filtering use the global thread pool and come back through the event loop,
 * while the typing delay and the copy confirmation follow a ManualClock that moves only when a
 * test advances it. Log sinks and the default locale are shared by the process, so the fixture
 * sets both before each test and resets them afterwards.
 */
#include <QuilUIKit/LogViewerView.h>
#include <QuilUIKit/MacLogTextView.h>

#include <QuilLog/ConsoleLogSink.h>
#include <QuilLog/Log.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// The timestamp has the full width LogFileReader expects, so the level tag is found at its fixed
// position whatever the message contains.
QByteArray logLine(char level, const QByteArray &message)
{
    return "2024-03-05 07:08:09.010 [" + QByteArray(1, level) + "] [app] " + message + '\n';
}

class LogViewerViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The count texts group their digits by the default locale. A fixed one makes "5,000 of
        // 20,000" the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_savedSinks = Log::shared().sinks();
        Log::shared().setSinks({});
    }
    void TearDown() override
    {
        // Let flows cancelled with their view finish, so none outlives the test.
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        Log::shared().setSinks(m_savedSinks);
        QLocale::setDefault(QLocale::c());
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions work only in functions
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    std::shared_ptr<RotatingFileLogSink> installFileSink()
    {
        // The log folder is a subfolder of the temporary one, so files made by writeFile never lie
        // among the sink's own files.
        auto sink = std::make_shared<RotatingFileLogSink>(m_dir.path() + QStringLiteral("/logs"), QStringLiteral("q"),
                                                          5'000'000, 5);
        Log::shared().setSinks({sink});
        return sink;
    }

    // Shows the view and waits for its first read and filter pass.
    void showAndSettle(LogViewerView &view)
    {
        view.resize(700, 500);
        view.show();
        settle(view);
    }

    // Waits for loading to end, then for the pool, then handles what the tasks posted, which
    // covers the filter pass after a read. It leaves the clock alone, so timed waits stay pending.
    // It must not be called while a test's reader is held back, as waitForDone() would then never
    // return.
    void settle(LogViewerView &view)
    {
        ASSERT_TRUE(test::waitFor([&] { return !view.isLoading(); }));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // A missing child is reported by name but does not stop the test, and the caller gets null.
    // Hidden widgets are found as well, so a test can check texts that are not on screen.
    template<typename T>
    T *child(const QWidget &view, const char *name)
    {
        T *found = view.findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString text(const QWidget &view, const char *name)
    {
        auto *label = child<QLabel>(view, name);
        return label ? label->text() : QString();
    }

    QTemporaryDir m_dir;
    // Being a member of the fixture, the clock outlives every view created in a test body.
    ManualClock m_clock;
    std::vector<std::shared_ptr<LogSink>> m_savedSinks;
};

// Gives LogFileReader::read the two-argument form the view takes, leaving its line and byte limits
// at their defaults.
LogFileContents readFile(const QString &path, LogFileReader::Extent extent)
{
    return LogFileReader::read(path, extent);
}

} // namespace

TEST_F(LogViewerViewTest, ShowsItsTexts)
{
    LogViewerView view(writeFile(QStringLiteral("a.log"), logLine('I', "hello")), m_clock, readFile);
    showAndSettle(view);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Logs"));
    EXPECT_EQ(text(view, "title"), QStringLiteral("Log"));
    EXPECT_EQ(child<QToolButton>(view, "copyButton")->toolTip(), QStringLiteral("Copy all filtered lines"));
    EXPECT_EQ(child<QToolButton>(view, "reloadButton")->toolTip(), QStringLiteral("Reload from disk"));
    EXPECT_EQ(child<QToolButton>(view, "deleteButton")->toolTip(), QStringLiteral("Delete this app's log files"));
    EXPECT_EQ(child<QPushButton>(view, "doneButton")->text(), QStringLiteral("Done"));
    EXPECT_EQ(child<QLineEdit>(view, "filterField")->placeholderText(), QStringLiteral("Filter"));
    EXPECT_EQ(child<QToolButton>(view, "errorToggle")->text(), QStringLiteral("Errors"));
    EXPECT_EQ(child<QToolButton>(view, "infoToggle")->text(), QStringLiteral("Info"));
    EXPECT_EQ(child<QToolButton>(view, "debugToggle")->text(), QStringLiteral("Debug"));
    EXPECT_EQ(child<QPushButton>(view, "loadWholeButton")->text(), QStringLiteral("Load whole log"));
    EXPECT_EQ(text(view, "emptyTitle"), QStringLiteral("No Log Lines"));
    EXPECT_EQ(text(view, "emptyText"), QStringLiteral("No content in the current log file yet.\n"
                                                      "Restart the app or take an action to generate entries."));
    EXPECT_EQ(text(view, "loadingText"), QStringLiteral("Reading log…"));
    bool showLabel = false;
    // This label is looked up by its text and not by an object name, so all labels are searched.
    for (const QLabel *label : view.findChildren<QLabel *>())
        showLabel = showLabel || label->text() == QStringLiteral("Show:");
    EXPECT_TRUE(showLabel);
    EXPECT_EQ(text(view, "countLabel"), QStringLiteral("1 of 1"));
    EXPECT_EQ(child<QToolButton>(view, "copyButton")->property("symbol").toString(), QStringLiteral("doc.on.doc"));

    int dismissed = 0;
    QObject::connect(&view, &LogViewerView::dismissed, &view, [&dismissed] { ++dismissed; });
    // Done must do two things: emit dismissed once and hide the view.
    child<QPushButton>(view, "doneButton")->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(LogViewerViewTest, WithoutAFileSinkShowsTheEmptyStateAndDisablesActions)
{
    // No path is given and SetUp has removed all sinks, so the view has no file to read, share or
    // delete.
    LogViewerView view(std::nullopt, m_clock, readFile);
    showAndSettle(view);
    EXPECT_TRUE(view.rawLines().isEmpty());
    EXPECT_EQ(text(view, "countLabel"), QStringLiteral("0 of 0"));
    EXPECT_TRUE(child<QWidget>(view, "emptyState")->isVisible());
    EXPECT_FALSE(child<QToolButton>(view, "shareButton")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(view, "deleteButton")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(view, "copyButton")->isEnabled());
    EXPECT_FALSE(child<QWidget>(view, "tailRow")->isVisible());
}

TEST_F(LogViewerViewTest, TailOfALongLogThenTheWholeLog)
{
    QByteArray bytes;
    for (int i = 1; i <= 20000; ++i)
        bytes += logLine('I', "n " + QByteArray::number(i));
    LogViewerView view(writeFile(QStringLiteral("long.log"), bytes), m_clock, readFile);
    showAndSettle(view);
    // The 5000 newest lines are those kept by the reader's default limit; the total of 20,000 in
    // the labels comes from its count over the whole file.
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 5000; }));
    EXPECT_TRUE(view.isTail());
    EXPECT_EQ(text(view, "tailLabel"), QStringLiteral("Showing the newest 5,000 of 20,000 lines."));
    EXPECT_EQ(text(view, "countLabel"), QStringLiteral("5,000 of 20,000 lines · newest"));
    EXPECT_TRUE(child<QWidget>(view, "tailRow")->isVisible());

    child<QPushButton>(view, "loadWholeButton")->click();
    // Set by the click itself, before the read has finished. It stays set, which the reload at the
    // end of this test relies on.
    EXPECT_TRUE(view.wantsWholeLog());
    settle(view);
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 20000; }));
    EXPECT_FALSE(view.isTail());
    EXPECT_FALSE(child<QWidget>(view, "tailRow")->isVisible());
    EXPECT_EQ(text(view, "countLabel"), QStringLiteral("20,000 of 20,000"));

    // Every later reload of this view reads the whole file.
    view.reload();
    settle(view);
    EXPECT_EQ(view.rawLines().size(), 20000);
}

TEST_F(LogViewerViewTest, LevelTogglesFilterAtOnce)
{
    // Four lines, one for each level plus "continued", which has no tag and is therefore Plain.
    const QByteArray bytes = logLine('E', "bad") + logLine('I', "good") + logLine('D', "detail") + "continued\n";
    LogViewerView view(writeFile(QStringLiteral("a.log"), bytes), m_clock, readFile);
    showAndSettle(view);
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 4; }));

    // The clock is never advanced in this test, so a toggle that waited for the typing delay would
    // time out here.
    child<QToolButton>(view, "errorToggle")->click();
    EXPECT_EQ(child<QToolButton>(view, "errorToggle")->property("symbol").toString(), QStringLiteral("eye.slash"));
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 3; }));
    for (const LogLine &line : view.filteredLines())
        EXPECT_NE(line.level, LogLine::Level::Error);

    child<QToolButton>(view, "debugToggle")->click();
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 2; }));
    // Two lines are left at this point, "good" and "continued". Both go, because Plain lines
    // follow the Info toggle.
    child<QToolButton>(view, "infoToggle")->click();
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().isEmpty(); }));
    // Everything filtered away: no text, but not the empty state either.
    EXPECT_EQ(text(view, "countLabel"), QStringLiteral("0 of 4"));
    EXPECT_EQ(view.findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText(), QString());
    EXPECT_FALSE(child<QWidget>(view, "emptyState")->isVisible());
}

TEST_F(LogViewerViewTest, TypingFiltersOnce200MillisecondsAfterTheLastKey)
{
    const QByteArray bytes = logLine('I', "alpha") + logLine('I', "beta") + logLine('E', "ALPHA two");
    LogViewerView view(writeFile(QStringLiteral("a.log"), bytes), m_clock, readFile);
    showAndSettle(view);
    m_clock.advance(200ms); // the first debounce run after coming on screen
    settle(view);
    ASSERT_EQ(view.filteredLines().size(), 3);
    // Showing the view causes filter passes of its own, so the version is noted only after these
    // have settled.
    const qint64 version = view.filterVersion();

    auto *field = child<QLineEdit>(view, "filterField");
    // Each key comes 100 ms after the one before, inside the 200 ms delay, and has to restart it.
    // Settling after each step runs whatever the clock has woken, so a pass that came too early
    // would show up in filterVersion.
    for (const char *typed : {"a", "al", "alp"}) {
        field->setText(QString::fromUtf8(typed));
        m_clock.advance(100ms);
        settle(view);
    }
    EXPECT_EQ(view.filterVersion(), version);
    // The last key is 100 ms old here. Another 99 ms makes 199, still too early, and the final
    // millisecond sets off exactly one pass for all three keys.
    m_clock.advance(99ms);
    settle(view);
    EXPECT_EQ(view.filterVersion(), version);
    m_clock.advance(1ms);
    ASSERT_TRUE(test::waitFor([&] { return view.filterVersion() == version + 1; }));
    ASSERT_EQ(view.filteredLines().size(), 2);
    EXPECT_TRUE(view.filteredLines()[1].text.endsWith(QStringLiteral("ALPHA two")));

    // A query of blanks is trimmed to nothing, so all three lines return.
    field->setText(QStringLiteral("   "));
    m_clock.advance(200ms);
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 3; }));
}

TEST_F(LogViewerViewTest, AStaleReadNeverOverwritesANewerOne)
{
    std::atomic<int> calls = 0;
    std::promise<void> release;
    // A shared_future can be copied, so the reader lambda holds its own and can wait on it from a
    // worker thread.
    std::shared_future<void> released = release.get_future().share();
    const auto reader = [&calls, released](const QString &, LogFileReader::Extent) {
        // Each read keeps its own number: the first returns at once, the second is held until the
        // test releases it, and the third overtakes it.
        const int call = ++calls;
        if (call == 2) {
            released.wait();
            return LogFileContents({LogLine(QStringLiteral("stale"))}, false);
        }
        return LogFileContents({LogLine(call == 1 ? QStringLiteral("first") : QStringLiteral("fresh"))}, false);
    };
    LogViewerView view(QStringLiteral("/any.log"), m_clock, reader);
    showAndSettle(view);
    ASSERT_EQ(view.rawLines().value(0).text, QStringLiteral("first"));

    child<QToolButton>(view, "reloadButton")->click();
    // Only waitFor can be used while the second read is held, because settle() waits for the whole
    // pool to finish. This wait also makes sure that the second read has begun before the third is
    // asked for.
    ASSERT_TRUE(test::waitFor([&] { return calls == 2; }));
    EXPECT_TRUE(view.isLoading());
    EXPECT_TRUE(child<QWidget>(view, "loadingBadge")->isVisible());
    child<QToolButton>(view, "reloadButton")->click();
    ASSERT_TRUE(test::waitFor([&] { return view.rawLines().value(0).text == QStringLiteral("fresh"); }));
    // The overtaken read is still running, and the newest read is applied.
    EXPECT_FALSE(view.isLoading());

    release.set_value();
    // Gives the late result time to arrive; it must be thrown away. The generation is 3 after
    // three loads, and the end of the stale one does not add to it.
    settle(view);
    EXPECT_EQ(view.rawLines().value(0).text, QStringLiteral("fresh"));
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.loadGeneration(), 3);
}

TEST_F(LogViewerViewTest, LoadingBadgeHidesAnEmptyLineArea)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto reader = [released](const QString &, LogFileReader::Extent) {
        // Holds the read back, so the checks made while loading cannot lose a race against a fast
        // reader.
        released.wait();
        return LogFileContents({LogLine(QStringLiteral("line"))}, false);
    };
    LogViewerView view(QStringLiteral("/any.log"), m_clock, reader);
    // Not showAndSettle(), which would wait for a read that is released only further down.
    view.show();
    EXPECT_TRUE(view.isLoading());
    EXPECT_TRUE(child<QWidget>(view, "loadingBadge")->isVisible());
    // While a read is running, an empty line area must not claim that the log has no content.
    EXPECT_FALSE(child<QWidget>(view, "emptyState")->isVisible());
    EXPECT_FALSE(child<QPushButton>(view, "loadWholeButton")->isEnabled());
    release.set_value();
    settle(view);
    EXPECT_FALSE(child<QWidget>(view, "loadingBadge")->isVisible());
    EXPECT_EQ(view.rawLines().size(), 1);
}

TEST_F(LogViewerViewTest, CopyPutsTheShownLinesOnTheClipboardAndConfirmsBriefly)
{
    const QByteArray bytes = logLine('E', "one") + logLine('I', "two") + logLine('D', "three");
    LogViewerView view(writeFile(QStringLiteral("a.log"), bytes), m_clock, readFile);
    showAndSettle(view);
    child<QToolButton>(view, "debugToggle")->click();
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 2; }));

    child<QToolButton>(view, "copyButton")->click();
    // Only the two lines left by the filter are copied, joined by a line feed with none after the
    // last.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("2024-03-05 07:08:09.010 [E] [app] one\n2024-03-05 07:08:09.010 [I] [app] two"));
    EXPECT_TRUE(view.justCopied());
    EXPECT_EQ(child<QToolButton>(view, "copyButton")->property("symbol").toString(), QStringLiteral("checkmark"));
    // The confirmation lasts 1200 ms of clock time: still there at 1199, gone one millisecond
    // later.
    m_clock.advance(1199ms);
    settle(view);
    EXPECT_TRUE(view.justCopied());
    m_clock.advance(1ms);
    ASSERT_TRUE(test::waitFor([&] { return !view.justCopied(); }));
    EXPECT_EQ(child<QToolButton>(view, "copyButton")->property("symbol").toString(), QStringLiteral("doc.on.doc"));
}

TEST_F(LogViewerViewTest, AConfirmationThatEndsAsTheViewGoesTouchesNothing)
{
    // Held by pointer so that the test can destroy the view while its confirmation is still
    // pending.
    auto view = std::make_unique<LogViewerView>(writeFile(QStringLiteral("a.log"), logLine('I', "one")), m_clock,
                                                readFile);
    showAndSettle(*view);
    view->copyFilteredLines();
    // The sleeps end on another thread, so their flows resume from the event
    // loop, after the view is gone.
    std::thread([this] { m_clock.advance(LogViewerView::kCopiedConfirmation); }).join();
    view.reset();
    // Runs the flows that were waiting in the event loop, now without a view. There is nothing to
    // compare: the test passes if they end without touching it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(LogViewerViewTest, ShareAndDeleteActOnTheSinksFilesNotTheOverride)
{
    auto sink = installFileSink();
    Log::shared().info("app", QStringLiteral("from the sink"));
    // Makes sure the line is in the sink's file before the view looks for files to share or
    // delete.
    sink->flush();
    const QString override = writeFile(QStringLiteral("other.log"), logLine('I', "override"));
    LogViewerView view(override, m_clock, readFile);
    showAndSettle(view);
    // The view shows the override file, while the shared URL checked below is the sink's current
    // file.
    EXPECT_EQ(view.rawLines().value(0).text.right(8), QStringLiteral("override"));
    ASSERT_TRUE(child<QToolButton>(view, "shareButton")->isEnabled());
    child<QToolButton>(view, "shareButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(sink->currentFilePath())});

    ASSERT_TRUE(child<QToolButton>(view, "deleteButton")->isEnabled());
    child<QToolButton>(view, "deleteButton")->click();
    // The click returns with the dialog still open, so the test can find the box and press its
    // buttons itself.
    auto *box = view.findChild<QMessageBox *>(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete this app's log files?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Removes this app's current and rotated log files. Logs belonging to other apps in the "
                             "same folder are not affected. This cannot be undone."));
    child<QPushButton>(*box, "cancelButton")->click();
    // The first box has to be gone before the second is opened, or findChild could return the old
    // one.
    ASSERT_TRUE(test::waitFor([&] { return view.findChild<QMessageBox *>() == nullptr; }));
    sink->flush();
    EXPECT_TRUE(QFile(sink->currentFilePath()).size() > 0);

    child<QToolButton>(view, "deleteButton")->click();
    box = view.findChild<QMessageBox *>(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(child<QPushButton>(*box, "deleteLogsButton")->text(), QStringLiteral("Delete Logs"));
    EXPECT_EQ(child<QPushButton>(*box, "cancelButton")->text(), QStringLiteral("Cancel"));
    child<QPushButton>(*box, "deleteLogsButton")->click();
    // The first load was number 1 and cancelling started none, so 2 means that the reload after
    // the deletion has begun.
    ASSERT_TRUE(test::waitFor([&] { return view.loadGeneration() == 2; }));
    settle(view);
    // The note about the clearing goes through the log as well, so it is flushed before the file
    // is opened.
    sink->flush();
    QFile current(sink->currentFilePath());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray after = current.readAll();
    EXPECT_TRUE(after.endsWith(" [I] [log] log cleared by user\n"));
    // Exactly one line: the note is written after the deletion, into a fresh file.
    EXPECT_EQ(after.count('\n'), 1);
    EXPECT_FALSE(after.contains("from the sink"));
}

TEST_F(LogViewerViewTest, DeletingTheShownLogLeavesEmptyOrTheClearedNote)
{
    auto sink = installFileSink();
    for (int i = 0; i < 3; ++i)
        Log::shared().info("app", QStringLiteral("line %1").arg(i));
    sink->flush();
    LogViewerView view(std::nullopt, m_clock, readFile);
    showAndSettle(view);
    ASSERT_EQ(view.rawLines().size(), 3);
    // Calls the deletion directly, without the confirmation dialog.
    view.deleteLogs();
    ASSERT_TRUE(test::waitFor([&] { return view.loadGeneration() == 2; }));
    settle(view);
    // The reload may read the file before or after the note is written, so no lines and one line
    // are both correct.
    if (view.rawLines().isEmpty()) {
        EXPECT_TRUE(child<QWidget>(view, "emptyState")->isVisible());
    } else {
        ASSERT_EQ(view.rawLines().size(), 1);
        EXPECT_TRUE(view.rawLines()[0].text.endsWith(QStringLiteral(" [I] [log] log cleared by user")));
    }
}

TEST_F(LogViewerViewTest, StyleColoursTheLines)
{
    LogViewerStyle style;
    EXPECT_EQ(style, LogViewerStyle::standard());
    // No colour has been set yet, so the effective colours are the defaults. Below, errorColor
    // replaces the default for error lines.
    EXPECT_EQ(style.effectiveErrorColor(), QColor(Qt::red));
    EXPECT_EQ(style.effectiveInfoColor(), QColor(Qt::blue));
    EXPECT_EQ(style.effectiveDebugColor(), QColor(Qt::gray));
    style.errorColor = QColor(Qt::darkGreen);
    style.colorScheme = LogViewerStyle::ColorScheme::Dark;
    style.background = QColor(Qt::black);

    LogViewerView view(writeFile(QStringLiteral("a.log"), logLine('E', "bad")), m_clock, readFile);
    view.setLogViewerStyle(style);
    showAndSettle(view);
    ASSERT_TRUE(test::waitFor([&] { return view.filteredLines().size() == 1; }));
    const auto *edit = view.findChild<QPlainTextEdit *>(QStringLiteral("logText"));
    QTextCursor cursor(edit->document());
    // charFormat() describes the character before the cursor, so position 1 gives the format of
    // the line's first character.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(Qt::darkGreen));
    // The background set in the style is used for the window, together with the Dark scheme.
    EXPECT_EQ(view.palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(LogViewerViewTest, AThrowingReaderShowsTheErrorStateInsteadOfWaiting)
{
    // The return type is written out because a body that only throws would be deduced as void,
    // which does not fit a reader.
    const auto reader = [](const QString &, LogFileReader::Extent) -> LogFileContents {
        throw std::runtime_error("disk went away");
    };
    LogViewerView view(QStringLiteral("/any.log"), m_clock, reader);
    // Settling works only because a failed read ends the loading state; otherwise the wait inside
    // would time out and fail the test.
    showAndSettle(view);
    EXPECT_FALSE(view.isLoading());
    EXPECT_FALSE(child<QWidget>(view, "loadingBadge")->isVisible());
    EXPECT_TRUE(child<QWidget>(view, "errorState")->isVisible());
    EXPECT_EQ(text(view, "errorText"), QStringLiteral("Could not read the log: disk went away"));
}
