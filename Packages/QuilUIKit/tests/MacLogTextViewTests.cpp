/*
 * Checks how log lines turn into one text with coloured runs, and when the view takes in new
 * content. makeAttributedText joins the lines and gives each run a level and a length, and apply
 * puts the text and its colours into the text edit. The version passed to apply decides whether
 * anything happens: a repeated one leaves text, selection and scroll position alone, whatever
 * lines come with it.
 */
#include <QuilUIKit/MacLogTextView.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace quil;
using Level = LogLine::Level;

namespace {

// In order, the colours for error, info and debug lines; plain lines use the palette's text colour
// instead.
const MacLogTextView::Colors kColors{QColor(Qt::red), QColor(Qt::blue), QColor(Qt::gray)};

// Selects the one character at position. QTextCursor::charFormat describes the character before
// the cursor, so the cursor has to end at position + 1.
QColor colorAt(const QPlainTextEdit *edit, int position)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat().foreground().color();
}

QList<LogLine> lines(std::initializer_list<std::pair<const char *, Level>> items)
{
    QList<LogLine> result;
    for (const auto &[text, level] : items)
        result.append(LogLine(QString::fromUtf8(text), level));
    return result;
}

} // namespace

TEST(MacLogTextView, RunsMergeLinesOfEqualLevelWithTheirLineFeeds)
{
    const auto input = lines({{"e1", Level::Error}, {"e22", Level::Error}, {"e333", Level::Error},
                              {"i1", Level::Info}, {"i22", Level::Info}});
    const auto text = MacLogTextView::makeAttributedText(input);
    EXPECT_EQ(text.text, QStringLiteral("e1\ne22\ne333\ni1\ni22\n"));
    EXPECT_EQ(text.runs, (QList<MacLogTextView::Run>{{Level::Error, 3 + 4 + 5}, {Level::Info, 3 + 4}}));

    const auto empty = MacLogTextView::makeAttributedText({});
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_TRUE(empty.runs.isEmpty());
}

TEST(MacLogTextView, ColoursEachRunAndCountsUtf16Units)
{
    MacLogTextView view;
    const auto input = lines({{"error one", Level::Error}, {"smile \xf0\x9f\x98\x80!", Level::Debug},
                              {"plain", Level::Plain}, {"info", Level::Info}});
    view.apply(input, 0, false, kColors);
    const QPlainTextEdit *edit = view.textView();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("error one\nsmile \U0001F600!\nplain\ninfo\n"));
    EXPECT_EQ(colorAt(edit, 0), QColor(Qt::red));
    // "smile 😀!" is 9 UTF-16 units; its last character is still debug grey.
    EXPECT_EQ(colorAt(edit, 10), QColor(Qt::gray));
    // The second line starts at 10. Its emoji is a surrogate pair at 16 and 17, so "!" is at 18
    // and the line feed at 19, which puts "plain" at 20 and "info" at 26.
    EXPECT_EQ(colorAt(edit, 10 + 8), QColor(Qt::gray));
    EXPECT_EQ(colorAt(edit, 20), edit->palette().color(QPalette::Text));
    EXPECT_EQ(colorAt(edit, 26), QColor(Qt::blue));
    EXPECT_EQ(view.lastVersion(), 0);
}

TEST(MacLogTextView, RebuildsOnlyForANewVersion)
{
    MacLogTextView view;
    // Small enough that 200 lines overflow it and the scroll bar gets a range.
    view.resize(300, 120);
    view.show();
    EXPECT_EQ(view.lastVersion(), -1);
    QList<LogLine> many;
    for (int i = 0; i < 200; ++i)
        many.append(LogLine(QStringLiteral("line %1").arg(i), Level::Info));
    view.apply(many, 1, false, kColors);
    QPlainTextEdit *edit = view.textView();
    QTextCursor selection(edit->document());
    selection.setPosition(5);
    selection.setPosition(12, QTextCursor::KeepAnchor);
    edit->setTextCursor(selection);
    // Set after the cursor, so that placing the cursor cannot move the scroll position afterwards.
    edit->verticalScrollBar()->setValue(3);

    // Different lines and a true scroll flag under the old version 1: none of it may take effect.
    view.apply(lines({{"other", Level::Error}}), 1, true, kColors);
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("line 0\n")));
    EXPECT_EQ(edit->textCursor().selectionStart(), 5);
    EXPECT_EQ(edit->textCursor().selectionEnd(), 12);
    EXPECT_EQ(edit->verticalScrollBar()->value(), 3);

    view.apply(many, 2, true, kColors);
    EXPECT_EQ(view.lastVersion(), 2);
    // Without a range, value and maximum would both be 0 and the next check would prove nothing.
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());

    view.apply({}, 3, true, kColors);
    EXPECT_EQ(edit->toPlainText(), QString());
}
