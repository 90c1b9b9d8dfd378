// Key presses go through the window system's path (the QWindow), as a real
// keyboard's do, into windows of this application with a focused line edit.
#include <QuilPlatform/LocalKeyMonitor.h>

#include <QuilTestSupport/KeyedLineEdit.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace quil;
using quil::test::KeyedLineEdit;

namespace {

// A shown top-level widget holding one line edit that has the focus, so that a key sent to the
// window ends up in the field.
struct Window {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    // Not owned here: addWidget gives the field to the widget as a child, and the unique_ptr on
    // the widget deletes both.
    KeyedLineEdit *field = new KeyedLineEdit;

    Window()
    {
        auto *layout = new QVBoxLayout(widget.get());
        layout->addWidget(field);
        widget->show();
        field->setFocus();
    }
    QWindow *handle() const { return widget->windowHandle(); }
};

void type(QWindow *window, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// Collects what a monitor reports. The handler captures this, so a Seen has to outlive its
// monitor; the tests declare it first for that reason.
struct Seen {
    QString text;
    QList<int> keys;
    LocalKeyMonitor::Handler handler()
    {
        return [this](QKeyEvent *event) {
            text += event->text();
            keys.append(event->key());
        };
    }
};

} // namespace

TEST(LocalKeyMonitor, SeesEachKeyOnceAndTheFocusedControlStillGetsIt)
{
    Window window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget.get()));
    Seen seen;
    LocalKeyMonitor monitor(seen.handler());

    type(window.handle(), "C12");
    QTest::keyClick(window.handle(), Qt::Key_Escape);
    type(window.handle(), "3");

    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("C12")));
    // Five entries for five clicks: a key reported both at the window and at the field would
    // appear twice. The text above is compared by prefix only, since Escape may add a control
    // character of its own.
    EXPECT_EQ(seen.keys, (QList<int>{Qt::Key_C, Qt::Key_1, Qt::Key_2, Qt::Key_Escape, Qt::Key_3}));
    EXPECT_EQ(window.field->text(), QStringLiteral("C123"));
    EXPECT_EQ(window.field->keys, seen.keys);
}

TEST(LocalKeyMonitor, SeesKeysOfEveryWindowUntilItIsGone)
{
    Window first;
    Window second;
    Seen seen;
    auto monitor = std::make_unique<LocalKeyMonitor>(seen.handler());

    type(first.handle(), "a");
    type(second.handle(), "b");
    EXPECT_EQ(seen.text, QStringLiteral("ab"));

    // Destroying the monitor ends the watching. The c typed next reaches the second field but
    // leaves seen.text at ab.
    monitor.reset();
    type(second.handle(), "c");
    EXPECT_EQ(seen.text, QStringLiteral("ab"));
    EXPECT_EQ(second.field->text(), QStringLiteral("bc"));
}
