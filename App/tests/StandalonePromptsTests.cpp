/*
 * Shows prompts in a panel of their own and checks that each is answered at most once, by the
 * right action, and that a newer prompt takes over from an older one. The tests put a prompt up
 * with showAlert, for a message with buttons, or with present, for a form with an Escape action,
 * then read panel(), current() and isShowing(). Clicks and key presses go to the real widgets, and
 * what they set off is recorded in a Ran or a flag. Panels are deleted only later by the event
 * loop, so tests that outlast one hold it in a QPointer.
 */
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include "Common/StandaloneAlertView.h"
#include "Common/StandalonePromptPanel.h"
#include "Common/StandalonePrompts.h"
#include "Common/StationNavigation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Role = OperatorPrompt::Action::Role;

namespace {

// Counts how often each action of a prompt ran.
struct Ran {
    // In the order run and with repeats, so an action that ran twice shows up as two entries.
    QStringList titles;
    OperatorPrompt::Action action(const QString &title, Role role)
    {
        OperatorPrompt::Action action;
        action.title = title;
        action.role = role;
        // The closure keeps this object's address, so a Ran must not be moved and has to be
        // declared before the prompts that use it.
        action.perform = [this, title] { titles.append(title); };
        return action;
    }
};

// Null when no prompt is up, and also when the panel holds a form in place of an alert.
StandaloneAlertView *alertView(StandalonePrompts &prompts)
{
    return prompts.panel() ? prompts.panel()->findChild<StandaloneAlertView *>() : nullptr;
}

// Finds a button by the text it shows, or gives null if the alert has none with that title.
QPushButton *button(StandaloneAlertView *view, const QString &title)
{
    for (QPushButton *candidate : view->findChildren<QPushButton *>(QStringLiteral("alertAction"))) {
        if (candidate->text() == title)
            return candidate;
    }
    return nullptr;
}

} // namespace

TEST(StandalonePrompts, ShowsAnAlertOnTopWhileTheStationWindowIsHidden)
{
    LogCapture log;
    QMainWindow station;
    StationNavigation::shared().setStationWindow(&station);
    station.hide();

    Ran ran;
    StandalonePrompts prompts;
    // Connected before the alert goes up, so that the one change it causes is counted.
    QSignalSpy current(&prompts, &StandalonePrompts::currentChanged);
    const OperatorPrompt prompt{QStringLiteral("Recording interrupted"), QStringLiteral("The camera went away."),
                                {ran.action(QStringLiteral("Discard"), Role::cancel),
                                 ran.action(QStringLiteral("Keep"), Role::defaultAction)}};
    prompts.showAlert(OperatorPromptKind::recordingInterrupted(), prompt);

    StandalonePromptPanel *panel = prompts.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // Both flags are masked and compared together, since a plain test for non-zero would pass with
    // just one of them set.
    EXPECT_EQ(panel->windowFlags() & (Qt::Tool | Qt::WindowStaysOnTopHint), Qt::Tool | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(prompts.isShowing(OperatorPromptKind::recordingInterrupted()));
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Recording interrupted"));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == panel; })) << "it takes typing";

    const auto preferred = StationNavigation::preferredScreen();
    ASSERT_TRUE(preferred.screen);
    EXPECT_EQ(panel->pos(), StandalonePrompts::centredOrigin(panel->size(), preferred.screen->availableGeometry()));
    // The whole list is compared, so a second line in this category fails too. The reason and the
    // screen come from the same preferredScreen() that the position is checked against.
    EXPECT_EQ(log.messages(QStringLiteral("app")),
              QStringList{QStringLiteral("Standalone Recording interrupted \"Recording interrupted\" shown on ")
                          + preferred.reason + QLatin1Char(' ')
                          + StandalonePrompts::screenSummary(preferred.screen->name(), preferred.screen->geometry())});

    StandaloneAlertView *view = alertView(prompts);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->findChild<QLabel *>(QStringLiteral("alertMessage")));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("alertMessage"))->text(), QStringLiteral("The camera went away."));
    // "Keep" is second in the list, so the default button is chosen by its role and not by its
    // place.
    EXPECT_EQ(view->defaultButton(), button(view, QStringLiteral("Keep")));
}

TEST(StandalonePrompts, ReturnAndEscapeAnswerExactlyOnce)
{
    struct Case {
        const char *name;
        Qt::Key key;
        bool withCancel;
        bool withDefault;
        int actions;
        QStringList ran;
    };
    // Action A is the cancel action or a plain one, and B, if there are two, the default or a
    // plain one. In the fifth row A is plain and alone, and Escape still runs it; with two actions
    // and no cancel, Escape must not guess.
    const Case cases[] = {
        {"Return runs the default action", Qt::Key_Return, true, true, 2, {QStringLiteral("B")}},
        {"Enter runs the default action", Qt::Key_Enter, false, true, 2, {QStringLiteral("B")}},
        {"Return without a default does nothing", Qt::Key_Return, true, false, 2, {}},
        {"Escape runs the cancel action", Qt::Key_Escape, true, true, 2, {QStringLiteral("A")}},
        {"Escape runs the only action", Qt::Key_Escape, false, false, 1, {QStringLiteral("A")}},
        {"Escape without cancel among two does nothing", Qt::Key_Escape, false, true, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Ran ran;
        StandalonePrompts prompts;
        OperatorPrompt prompt{QStringLiteral("Delete take?"), QString(), {}};
        prompt.actions.append(ran.action(QStringLiteral("A"), c.withCancel ? Role::cancel : Role::plain));
        if (c.actions > 1)
            prompt.actions.append(ran.action(QStringLiteral("B"), c.withDefault ? Role::defaultAction : Role::plain));
        const auto kind = OperatorPromptKind::confirmation(QUuid::createUuid());
        prompts.showAlert(kind, prompt);
        QPointer<StandalonePromptPanel> panel = prompts.panel();
        StandaloneAlertView *view = alertView(prompts);
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("alertMessage"))) << "no message, no message line";

        // Typed twice: the second press finds the prompt answered already.
        QPointer<QWidget> focus = view->focusWidget() ? view->focusWidget() : static_cast<QWidget *>(view);
        QTest::keyClick(focus, c.key);
        if (focus)
            QTest::keyClick(focus, c.key);
        EXPECT_EQ(ran.titles, c.ran);
        // A key that ran nothing has to leave the prompt up, still waiting for an answer.
        EXPECT_EQ(prompts.current().has_value(), c.ran.isEmpty());
        if (!c.ran.isEmpty()) {
            EXPECT_FALSE(prompts.panel());
            EXPECT_EQ(log.messages(QStringLiteral("app")).last(),
                      QStringLiteral("Standalone alert \"Delete take?\" answered: ") + c.ran.first());
            // The prompt lets go of its panel at once, but the widget is deleted only when the
            // event loop runs, so the test has to wait for it.
            ASSERT_TRUE(waitFor([&] { return panel.isNull(); })) << "the panel goes away";
        }
    }
}

TEST(StandalonePrompts, AReplacedAlertAnswersNothing)
{
    LogCapture log;
    Ran ran;
    StandalonePrompts prompts;
    bool escapedForm = false;

    const auto first = OperatorPromptKind::confirmation(QUuid::createUuid());
    prompts.showAlert(first, {QStringLiteral("First"), QString(), {ran.action(QStringLiteral("One"), Role::defaultAction)}});
    // Watched, not owned: these tell whether the replaced alert still exists when its button is
    // clicked further down.
    QPointer<StandaloneAlertView> stale = alertView(prompts);
    QPointer<StandalonePromptPanel> stalePanel = prompts.panel();

    // A form over it: the old panel closes without "closed" and without its Escape action.
    prompts.present(OperatorPromptKind::customerEntry(), QStringLiteral("Customer ID"), new QLineEdit,
                    [&] { escapedForm = true; });
    EXPECT_TRUE(prompts.isShowing(OperatorPromptKind::customerEntry()));
    EXPECT_FALSE(prompts.isShowing(first));
    // The replaced view is still alive here because nothing has run the event loop yet. That is
    // the gap in which a late click could reach it.
    ASSERT_TRUE(stale);
    stale->defaultButton()->click();
    EXPECT_TRUE(ran.titles.isEmpty());
    EXPECT_TRUE(prompts.isShowing(OperatorPromptKind::customerEntry()));
    for (const QString &line : log.messages(QStringLiteral("app")))
        EXPECT_FALSE(line.contains(QStringLiteral("closed"))) << line.toStdString();

    // A newer alert of the very same kind: the older one's button still answers nothing.
    prompts.showAlert(first, {QStringLiteral("First"), QString(), {ran.action(QStringLiteral("Again"), Role::defaultAction)}});
    // Being replaced is not an Escape, so the form's own action must not run either.
    EXPECT_FALSE(escapedForm);
    ASSERT_TRUE(stale);
    // Both alerts have the same kind, so comparing kinds could not tell the old button from the
    // new one. The answer has to be tied to the very alert it was made for.
    stale->defaultButton()->click();
    EXPECT_TRUE(ran.titles.isEmpty());
    alertView(prompts)->defaultButton()->click();
    EXPECT_EQ(ran.titles, QStringList{QStringLiteral("Again")});
    ASSERT_TRUE(waitFor([&] { return stalePanel.isNull(); }));
}

TEST(StandalonePrompts, TheNextPromptPresentedByAnActionStaysUp)
{
    StandalonePrompts prompts;
    OperatorPrompt::Action next;
    next.title = QStringLiteral("Enter ID");
    next.role = Role::defaultAction;
    // The action puts up the next prompt while the alert is still being answered. If the alert
    // were taken down after its action had run, the new form would go with it.
    next.perform = [&prompts] {
        prompts.present(OperatorPromptKind::customerEntry(), QStringLiteral("Customer ID"), new QLineEdit, {});
    };
    prompts.showAlert(OperatorPromptKind::encoderMissing(), {QStringLiteral("ffmpeg not found"), QString(), {next}});
    alertView(prompts)->defaultButton()->click();
    EXPECT_TRUE(prompts.isShowing(OperatorPromptKind::customerEntry()));
    ASSERT_TRUE(prompts.panel());
    EXPECT_TRUE(prompts.panel()->isVisible());
}

TEST(StandalonePrompts, DismissAndIsShowing)
{
    LogCapture log;
    StandalonePrompts prompts;
    const auto id = QUuid::createUuid();
    const OperatorPromptKind kinds[] = {OperatorPromptKind::confirmation(id), OperatorPromptKind::customerEntry(),
                                        OperatorPromptKind::trim(), OperatorPromptKind::recordingInterrupted(),
                                        OperatorPromptKind::encoderMissing()};
    for (const auto &kind : kinds)
        EXPECT_FALSE(prompts.isShowing(kind));

    // Dismissing with nothing up is allowed and must not leave a line in the log.
    prompts.dismiss(QStringLiteral("nothing up"));
    EXPECT_TRUE(log.messages().isEmpty());

    bool escaped = false;
    prompts.present(OperatorPromptKind::confirmation(id), QStringLiteral("Sure?"), new QLabel(QStringLiteral("?")),
                    [&] { escaped = true; });
    EXPECT_TRUE(prompts.isShowing(OperatorPromptKind::confirmation(id)));
    // Two confirmations are the same kind only if their ids match, so asking about another one
    // says no while this one is up.
    EXPECT_FALSE(prompts.isShowing(OperatorPromptKind::confirmation(QUuid::createUuid())));
    EXPECT_FALSE(prompts.isShowing(OperatorPromptKind::customerEntry()));

    // The window manager's close is refused: only the prompt's own answers take it down.
    prompts.panel()->close();
    EXPECT_TRUE(prompts.panel() && prompts.panel()->isVisible());

    prompts.dismiss(QStringLiteral("station window shown again"));
    EXPECT_FALSE(prompts.current());
    // Dismissing takes the prompt down without answering it, so the Escape action stays unused.
    EXPECT_FALSE(escaped);
    EXPECT_EQ(log.messages(QStringLiteral("app")).last(), QStringLiteral("Standalone alert closed: station window shown again"));
}

TEST(StandalonePrompts, KindLabels)
{
    // These words appear in the log lines, such as "Standalone alert closed: …", so changing a
    // label also changes the text that other tests here expect.
    EXPECT_EQ(StandalonePrompts::kindLabel(OperatorPromptKind::confirmation(QUuid::createUuid())), QStringLiteral("alert"));
    EXPECT_EQ(StandalonePrompts::kindLabel(OperatorPromptKind::customerEntry()), QStringLiteral("customer ID entry"));
    EXPECT_EQ(StandalonePrompts::kindLabel(OperatorPromptKind::trim()), QStringLiteral("trim"));
    EXPECT_EQ(StandalonePrompts::kindLabel(OperatorPromptKind::recordingInterrupted()), QStringLiteral("Recording interrupted"));
    EXPECT_EQ(StandalonePrompts::kindLabel(OperatorPromptKind::encoderMissing()), QStringLiteral("ffmpeg alert"));
}

TEST(StandalonePrompts, CentresInTheVisibleFrameOnWholePixels)
{
    struct Case {
        QSize panel;
        QRect visible;
        QPoint origin;
    };
    // The origin is the visible area's corner plus half the space left over, rounded as one sum.
    // In the last row -1921 + 809.5 gives -1111.5 and so -1112; rounding the 809.5 first would
    // give -1111.
    const Case cases[] = {
        {{300, 200}, {0, 0, 1280, 800}, {490, 300}},
        {{301, 201}, {0, 0, 1280, 800}, {490, 300}},  // 489.5 and 299.5 round away from zero
        {{300, 200}, {0, 27, 1280, 773}, {490, 314}}, // 313.5 rounds up
        {{300, 200}, {1280, 0, 1920, 1080}, {2090, 440}},
        {{300, 200}, {-1920, 0, 1920, 1080}, {-1110, 440}},
        {{301, 200}, {-1921, 0, 1920, 1080}, {-1112, 440}}, // -1111.5 rounds away from zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(StandalonePrompts::centredOrigin(c.panel, c.visible), c.origin) << c.visible.x();
    // The summary gives the screen's corner and then its size, here for a second screen to the
    // right of the first.
    EXPECT_EQ(StandalonePrompts::screenSummary(QStringLiteral("HDMI-1"), {1280, 0, 1920, 1080}),
              QStringLiteral("[HDMI-1 1280,0 1920×1080]"));
}

TEST(StandalonePrompts, EscapeInAFormFieldRunsTheFormsEscapeAction)
{
    StandalonePrompts prompts;
    bool showEntrySheet = true; // the Camera Station model's flag the Escape action clears
    auto *form = new QWidget;
    auto *field = new QLineEdit(form);
    // The whole form is handed over, while the key goes to the field inside it, as when an
    // operator is typing.
    prompts.present(OperatorPromptKind::customerEntry(), QStringLiteral("Customer ID"), form,
                    [&] { showEntrySheet = false; });
    ASSERT_TRUE(prompts.isShowing(OperatorPromptKind::customerEntry()));

    // Escape in the field reaches the panel, which runs the form's Escape action.
    QTest::keyClick(field, Qt::Key_Escape);
    // Only the action is checked here. Whether the prompt stays up afterwards is left open by this
    // test.
    EXPECT_FALSE(showEntrySheet);
}
