/*
 * Checks operator prompts from plain data up to the message box. A prompt holds a title, a message
 * and a list of actions; cancelAction() picks the one Escape runs, and the factories for
 * confirmations and interrupted notices build the list and its closures. ConfirmationHolder plays
 * the owner of the pending question, and the question's id ties an answer to it. The alert tests
 * turn such lists into a QMessageBox, press a key and record which action ran.
 */
#include "Common/OperatorPrompt.h"
#include "Common/OperatorPromptAlert.h"
#include "Common/OperatorPromptKind.h"
#include "Jobs/RecordingJobs.h"

#include <QuilTestSupport/WaitFor.h>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quil;

namespace {

// Leaves perform unset, so these actions serve for reading title, role and id. A test that runs
// them has to add a closure first.
OperatorPrompt::Action action(const char *title, OperatorPrompt::Action::Role role)
{
    OperatorPrompt::Action made;
    made.title = QString::fromLatin1(title);
    made.role = role;
    return made;
}

TEST(OperatorPrompt, EscapeRunsTheFirstCancelElseTheOnlyAction)
{
    using Role = OperatorPrompt::Action::Role;
    struct Case {
        const char *what;
        QList<OperatorPrompt::Action> actions;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"first cancel", {action("A", Role::defaultAction), action("B", Role::cancel), action("C", Role::cancel)}, QStringLiteral("B")},
        {"only action", {action("A", Role::defaultAction)}, QStringLiteral("A")},
        {"no cancel among two", {action("A", Role::defaultAction), action("B", Role::plain)}, std::nullopt},
        {"no actions", {}, std::nullopt},
    };
    // The first cancel in list order wins, and a sole action stands in when there is none. With
    // two actions and no cancel, Escape has nothing to run, so it cannot choose for the operator.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const OperatorPrompt prompt{QStringLiteral("t"), QStringLiteral("m"), c.actions};
        const auto cancel = prompt.cancelAction();
        EXPECT_EQ(cancel ? std::optional(cancel->title) : std::nullopt, c.expected);
    }
    // Two actions with the same title and role still differ, because each gets its own id when it
    // is made.
    EXPECT_NE(action("A", Role::plain).id, action("A", Role::plain).id);
}

TEST(OperatorPromptKind, ConfirmationsCompareByIdentifier)
{
    const auto id = QUuid::createUuid();
    EXPECT_EQ(OperatorPromptKind::confirmation(id), OperatorPromptKind::confirmation(id));
    // The id is part of the comparison, so a new question counts as a different prompt even though
    // its kind is the same.
    EXPECT_NE(OperatorPromptKind::confirmation(id), OperatorPromptKind::confirmation(QUuid::createUuid()));
    EXPECT_EQ(OperatorPromptKind::trim(), OperatorPromptKind::trim());
    EXPECT_NE(OperatorPromptKind::trim(), OperatorPromptKind::encoderMissing());
    EXPECT_NE(OperatorPromptKind::customerEntry(), OperatorPromptKind::recordingInterrupted());
}

// The model's side of a confirmation: one at a time, cleared only by its own id.
struct ConfirmationHolder {
    // The id of the question now pending, or empty when there is none.
    std::optional<QUuid> current;
    // Records each confirm, and whether its question was still the pending one at that moment.
    QStringList events;

    // Makes its question the pending one, replacing any earlier id. The returned closure refers to
    // this holder, so the holder must outlive the prompts built from it.
    OperatorPrompt::Confirmation ask(const QString &confirmTitle)
    {
        const QUuid id = QUuid::createUuid();
        current = id;
        return {id, QStringLiteral("Another movie?"), QStringLiteral("C1 has a movie already."), confirmTitle,
                [this, id] { events << (current == id ? QStringLiteral("confirm pending") : QStringLiteral("confirm gone")); }};
    }
    OperatorPrompt::ClearConfirmation clearer()
    {
        return [this](const QUuid &id) {
            // Without this comparison, a late answer to an old question would clear the newer one.
            if (current == id)
                current.reset();
        };
    }
};

TEST(OperatorPrompt, ConfirmationGetsCancelUnlessItsButtonReadsExactlyOK)
{
    struct Case {
        const char *confirmTitle;
        QStringList titles;
    };
    // The match is exact: a different case or a trailing space is enough to bring in a Cancel
    // button.
    const Case cases[] = {
        {"OK", {QStringLiteral("OK")}},
        {"ok", {QStringLiteral("ok"), QStringLiteral("Cancel")}},
        {"OK ", {QStringLiteral("OK "), QStringLiteral("Cancel")}},
        {"Record Again", {QStringLiteral("Record Again"), QStringLiteral("Cancel")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.confirmTitle);
        ConfirmationHolder model;
        const auto prompt = OperatorPrompt::forConfirmation(model.ask(QString::fromLatin1(c.confirmTitle)), model.clearer());
        EXPECT_EQ(prompt.title, QStringLiteral("Another movie?"));
        EXPECT_EQ(prompt.message, QStringLiteral("C1 has a movie already."));
        QStringList titles;
        for (const auto &action : prompt.actions)
            titles << action.title;
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(prompt.actions.first().role, OperatorPrompt::Action::Role::defaultAction);
        if (prompt.actions.size() == 2) {
            EXPECT_EQ(prompt.actions.last().role, OperatorPrompt::Action::Role::cancel);
        }
    }
}

TEST(OperatorPrompt, ConfirmRunsOnConfirmBeforeClearingCancelOnlyClears)
{
    ConfirmationHolder model;
    auto prompt = OperatorPrompt::forConfirmation(model.ask(QStringLiteral("Record Again")), model.clearer());
    // The first action is the confirm button. "confirm pending" shows that its closure ran while
    // the id was still set; clearing first would have recorded "confirm gone".
    prompt.actions[0].perform();
    EXPECT_EQ(model.events, QStringList{QStringLiteral("confirm pending")});
    EXPECT_FALSE(model.current);

    prompt = OperatorPrompt::forConfirmation(model.ask(QStringLiteral("Record Again")), model.clearer());
    prompt.cancelAction()->perform();
    // Still the one event from the confirm above, so Cancel added none.
    EXPECT_EQ(model.events.size(), 1);
    EXPECT_FALSE(model.current);

    // Escape of a one-button acknowledgement confirms it.
    prompt = OperatorPrompt::forConfirmation(model.ask(QStringLiteral("OK")), model.clearer());
    // The lone OK button has the default role, so cancelAction() reaches it through the rule for a
    // single action.
    prompt.cancelAction()->perform();
    EXPECT_EQ(model.events.size(), 2);
    EXPECT_FALSE(model.current);
}

TEST(OperatorPrompt, LateAnswerClearsOnlyTheConfirmationItBelongsTo)
{
    ConfirmationHolder model;
    const auto first = OperatorPrompt::forConfirmation(model.ask(QStringLiteral("Record Again")), model.clearer());
    // The second question replaces the first one's id while the first prompt still exists, as when
    // an answer comes late.
    model.ask(QStringLiteral("Replace"));
    const QUuid newer = *model.current;

    first.actions[1].perform(); // Cancel of the first question
    EXPECT_EQ(model.current, newer);
    first.actions[0].perform(); // its confirm: still the first question's own action
    EXPECT_EQ(model.current, newer);
    // The late confirm still runs its own closure, but it finds another id pending and so records
    // "confirm gone". The late Cancel leaves no event.
    EXPECT_EQ(model.events, QStringList{QStringLiteral("confirm gone")});
}

TEST(OperatorPrompt, InterruptedNoticePromptAndItsDismissalWithoutANotice)
{
    const auto prompt = OperatorPrompt::forInterruptedNotice(QStringLiteral("Recording for C7 was interrupted."),
                                                             [] { RecordingJobs::shared().clearInterruptedNotice(); });
    EXPECT_EQ(prompt.title, QStringLiteral("Recording interrupted"));
    EXPECT_EQ(prompt.message, QStringLiteral("Recording for C7 was interrupted."));
    ASSERT_EQ(prompt.actions.size(), 1);
    EXPECT_EQ(prompt.actions[0].title, QStringLiteral("OK"));
    // Here the only button has the cancel role, unlike the OK of a confirmation, which has the
    // default role.
    EXPECT_EQ(prompt.actions[0].role, OperatorPrompt::Action::Role::cancel);

    RecordingJobs &jobs = RecordingJobs::shared();
    // RecordingJobs is shared by the process, so the test first makes sure that no notice is left
    // over; otherwise the signal count below would mean nothing.
    ASSERT_FALSE(jobs.interruptedNotice());
    QSignalSpy changed(&jobs, &RecordingJobs::interruptedNoticeChanged);
    // Runs the dismissal once through the prompt and once directly. With no notice to clear,
    // neither may emit a change.
    prompt.actions[0].perform();
    jobs.clearInterruptedNotice();
    EXPECT_FALSE(jobs.interruptedNotice());
    EXPECT_EQ(changed.count(), 0);
}

// Reads the titles from left to right as they stand on screen, so the alert must be visible and
// laid out before the call.
QStringList buttonTitles(QMessageBox *alert)
{
    QStringList titles;
    QList<QPushButton *> buttons = alert->findChildren<QPushButton *>(QStringLiteral("operatorPromptAction"));
    // Sorted by position because findChildren gives tree order, which says nothing about where the
    // message box has placed its buttons.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    for (QPushButton *button : buttons)
        titles << button->text();
    return titles;
}

TEST(OperatorPromptAlert, ButtonsInListOrderReturnIsDefaultEscapeIsCancel)
{
    using Role = OperatorPrompt::Action::Role;
    QWidget window;
    window.resize(600, 400);
    window.show();
    QStringList ran;
    // Each closure adds its title to ran, so the list tells which action ran and how often. The
    // title is copied into the closure, since the action itself is moved and copied on.
    auto make = [&ran](const char *title, Role role) {
        auto made = action(title, role);
        made.perform = [&ran, t = made.title] { ran << t; };
        return made;
    };
    struct Case {
        const char *what;
        QList<OperatorPrompt::Action> actions;
        Qt::Key key;
        QStringList ran;
    };
    const Case cases[] = {
        {"Return", {make("Replace", Role::defaultAction), make("Keep", Role::plain), make("Cancel", Role::cancel)},
         Qt::Key_Return, {QStringLiteral("Replace")}},
        {"Escape", {make("Replace", Role::defaultAction), make("Keep", Role::plain), make("Cancel", Role::cancel)},
         Qt::Key_Escape, {QStringLiteral("Cancel")}},
        {"cancel first", {make("Cancel", Role::cancel), make("Go", Role::defaultAction)}, Qt::Key_Escape,
         {QStringLiteral("Cancel")}},
        {"Escape without a cancel", {make("Go", Role::defaultAction), make("Other", Role::plain)}, Qt::Key_Escape, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one list that their closures hold by reference, so it is emptied here
        // and not replaced.
        ran.clear();
        // The alert is expected to delete itself once it closes, and the QPointer turning null is
        // how the test sees that.
        QPointer<QMessageBox> alert = OperatorPromptAlert::create({QStringLiteral("T"), QStringLiteral("M"), c.actions}, &window);
        // open() returns at once, whereas exec() would block here and the key press below would
        // never be sent.
        alert->open();
        ASSERT_TRUE(test::waitFor([&] { return alert->isVisible(); }));
        QStringList listed;
        for (const auto &a : c.actions)
            listed << a.title;
        EXPECT_EQ(buttonTitles(alert), listed);
        QTest::keyClick(alert, c.key);
        EXPECT_EQ(ran, c.ran);
        // Where Escape has no action the box must stay open, so the test takes it down itself.
        if (c.ran.isEmpty()) {
            EXPECT_TRUE(alert->isVisible());
            OperatorPromptAlert::withdraw(alert);
        }
        EXPECT_TRUE(test::waitFor([&] { return alert.isNull(); }));
        EXPECT_EQ(ran, c.ran); // withdrawing ran nothing
    }
}

} // namespace
