/*
 * Checks where a PromptRoutingCarrier puts each operator prompt: in the standalone panel, on the
 * window, or nowhere. Station holds the state, and its changed() copies that state into a
 * Situation for carrier.update(). The carrier reaches back through the Sources callbacks, and
 * those that alter the state call changed() again. A test therefore sets fields, calls changed()
 * (ask() and the encoder's signal do so themselves) and then looks at the panel, the alerts and
 * the recorded events. Alerts come and go through the event loop, so many checks wait with
 * waitFor() or turn().
 */
#include "CameraStation/Window/PromptRoutingCarrier.h"
#include "Common/EncoderCheck.h"
#include "Common/StandalonePromptPanel.h"
#include "Common/StandalonePrompts.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A Camera Station as the carrier sees it: the model's questions, the job
// manager's notice, the window's state, a real prompt panel and a real window.
struct Station {
    bool showEntrySheet = false;
    bool trimDue = false;
    std::optional<OperatorPrompt::Confirmation> confirmation;
    std::optional<QString> notice;
    bool hidden = false;
    bool compact = false;
    // What the callbacks and the confirmations' actions recorded, in call order. Tests compare the
    // whole list, so an extra or repeated call fails them too.
    QStringList events;
    std::optional<EncoderCheck::Problem> encoderProblem;
    EncoderCheck encoder{[this] { return encoderProblem; }};
    StandalonePrompts prompts;
    QWidget window;
    // Stays last: members are built in this order and destroyed in reverse. sources() hands out
    // &encoder and lambdas on this, and prompts is passed in, so all of them must exist before the
    // carrier and outlive it.
    PromptRoutingCarrier carrier{sources(), prompts};

    Station()
    {
        window.resize(640, 480);
        window.show();
        // The carrier gets its window before the first update(), since no changed() has run yet.
        carrier.setWindow(&window);
        // Tests that call encoder.check() need no changed() of their own because of this
        // connection. With the window as context, the connection ends when the window is
        // destroyed, which is before the encoder goes.
        QObject::connect(&encoder, &EncoderCheck::alertPendingChanged, &window, [this] { changed(); });
    }

    PromptRoutingCarrier::Sources sources()
    {
        PromptRoutingCarrier::Sources s;
        s.confirmation = [this] { return confirmation; };
        // The id must match, so clearing an older question leaves a newer one standing. If ask()
        // has already put a second confirmation in place, a late clear for the first does nothing.
        s.clearConfirmation = [this](const QUuid &id) {
            if (confirmation && confirmation->id == id) {
                confirmation.reset();
                changed();
            }
        };
        // Each call makes a new widget without a parent, so the caller has to take ownership of
        // it.
        s.entryContent = [] { return new QLineEdit; };
        // Changes the state and calls changed(), so carrier.update() can run again while the
        // carrier is still inside this callback.
        s.cancelEntry = [this] {
            events << QStringLiteral("entry cancelled");
            showEntrySheet = false;
            changed();
        };
        s.interruptedNotice = [this] { return notice; };
        s.dismissInterruptedNotice = [this] {
            notice.reset();
            changed();
        };
        // Not busy here and in stationBusy below, so the encoder prompt is the one for an idle
        // station.
        s.encoderPrompt = [this] { return encoder.prompt(EncoderCheck::Busy::No); };
        s.encoderCheck = &encoder;
        s.stationBusy = [] { return false; };
        // This and growToFull only record the request. hidden and compact keep their values until
        // a test changes them.
        s.showHiddenWindow = [this](const QString &reason) { events << QStringLiteral("show ") + reason; };
        s.growToFull = [this](const QString &reason) { events << QStringLiteral("grow ") + reason; };
        return s;
    }

    // Makes a confirmation pending under a fresh id and routes it at once. Its action only records
    // its title, so events shows which question was answered and how often. A second call
    // overwrites the first question.
    QUuid ask(const QString &confirmTitle)
    {
        const QUuid id = QUuid::createUuid();
        confirmation = OperatorPrompt::Confirmation{id, QStringLiteral("Another movie?"), QStringLiteral("C1 has one."),
                                                    confirmTitle, [this, confirmTitle] { events << confirmTitle; }};
        changed();
        return id;
    }

    // Only the confirmation's id goes into the Situation; its texts and action are fetched through
    // the confirmation source. The panel field is not set here, because what the panel shows is
    // known to prompts and not to this state.
    void changed()
    {
        PromptRouting::Situation s;
        s.showEntrySheet = showEntrySheet;
        s.trimDue = trimDue;
        s.confirmation = confirmation ? std::optional(confirmation->id) : std::nullopt;
        s.interruptedNotice = notice.has_value();
        s.encoderAlertPending = encoder.alertPending();
        s.encoderProblem = encoder.problem().has_value();
        s.hidden = hidden;
        s.compact = compact;
        carrier.update(s);
    }

    // Gives an empty list when there is no panel. clickInPanel() has no such check and needs an
    // open one.
    QStringList panelButtons() const
    {
        QStringList titles;
        if (prompts.panel()) {
            for (QPushButton *button : prompts.panel()->findChildren<QPushButton *>(QStringLiteral("alertAction")))
                titles << button->text();
        }
        return titles;
    }
    void clickInPanel(const QString &title)
    {
        for (QPushButton *button : prompts.panel()->findChildren<QPushButton *>(QStringLiteral("alertAction"))) {
            if (button->text() == title)
                return button->click();
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    // One event-loop turn has passed.
    static bool turn()
    {
        // The flag is shared with the timer's lambda, so it is still valid if waitFor() gives up
        // and the timer fires after this function has returned.
        auto turned = std::make_shared<bool>(false);
        QTimer::singleShot(0, [turned] { *turned = true; });
        return waitFor([turned] { return *turned; });
    }
};

QStringList alertButtons(QMessageBox *alert)
{
    QStringList titles;
    for (QAbstractButton *button : alert->buttons())
        titles << button->text();
    return titles;
}

TEST(PromptRoutingCarrier, HiddenWindowConfirmationIsAnsweredOnceInThePanel)
{
    for (const QString &confirmTitle : {QStringLiteral("Record Again"), QStringLiteral("OK")}) {
        SCOPED_TRACE(confirmTitle.toStdString());
        Station station;
        station.hidden = true;
        const QUuid id = station.ask(confirmTitle);
        ASSERT_TRUE(station.prompts.isShowing(OperatorPromptKind::confirmation(id)));
        // A confirmation titled OK is a plain notice with a single button; another title gets
        // Cancel after it.
        const QStringList expected = confirmTitle == u"OK" ? QStringList{confirmTitle}
                                                           : QStringList{confirmTitle, QStringLiteral("Cancel")};
        EXPECT_EQ(station.panelButtons(), expected);
        EXPECT_EQ(station.carrier.confirmationAlert(), nullptr);
        station.clickInPanel(confirmTitle);
        EXPECT_EQ(station.events, QStringList{confirmTitle});
        EXPECT_FALSE(station.confirmation);
        EXPECT_FALSE(station.prompts.current());
        // An alert opened from the event loop would only appear after a turn, so the check for no
        // second question is repeated afterwards.
        ASSERT_TRUE(Station::turn());
        EXPECT_EQ(station.carrier.confirmationAlert(), nullptr);
    }
}

TEST(PromptRoutingCarrier, MiniEntryRequestOpensThePanelAndEscapeWithdrawsIt)
{
    Station station;
    station.compact = true;
    station.showEntrySheet = true;
    station.changed();
    ASSERT_TRUE(station.prompts.isShowing(OperatorPromptKind::customerEntry()));
    EXPECT_EQ(station.prompts.panel()->windowTitle(), QStringLiteral("Please Enter Child's Name/ID"));
    EXPECT_FALSE(station.carrier.inWindow().entrySheet);
    // Closing the panel with Escape counts as an answer here: it reaches cancelEntry, which
    // withdraws the request and calls changed().
    QTest::keyClick(station.prompts.panel(), Qt::Key_Escape);
    EXPECT_FALSE(station.showEntrySheet);
    EXPECT_EQ(station.events, QStringList{QStringLiteral("entry cancelled")});
    EXPECT_FALSE(station.prompts.current());
}

TEST(PromptRoutingCarrier, TheEntryInThePanelComesBeforeANewConfirmation)
{
    Station station;
    station.hidden = true;
    station.showEntrySheet = true;
    station.changed();
    // Both prompts are due now, but the entry ranks higher and keeps the panel. The confirmation
    // is not lost: it stays in station.confirmation, and the first update after the entry ends
    // shows it.
    const QUuid id = station.ask(QStringLiteral("Record Again"));
    EXPECT_TRUE(station.prompts.isShowing(OperatorPromptKind::customerEntry()));
    station.showEntrySheet = false; // the entry is done
    station.changed();
    EXPECT_TRUE(station.prompts.isShowing(OperatorPromptKind::confirmation(id)));
}

TEST(PromptRoutingCarrier, ANewerConfirmationReplacesThePanels)
{
    // Has to exist before the second ask(), whose log message is checked below.
    LogCapture log;
    Station station;
    station.hidden = true;
    const QUuid first = station.ask(QStringLiteral("Record Again"));
    ASSERT_TRUE(station.prompts.isShowing(OperatorPromptKind::confirmation(first)));
    const QUuid second = station.ask(QStringLiteral("Replace"));
    EXPECT_TRUE(station.prompts.isShowing(OperatorPromptKind::confirmation(second)));
    EXPECT_TRUE(log.messages(QStringLiteral("app")).contains(QStringLiteral("Standalone alert closed: replaced by alert")));
    station.clickInPanel(QStringLiteral("Replace"));
    // Only the second title is recorded, so closing the replaced question did not run its action.
    EXPECT_EQ(station.events, QStringList{QStringLiteral("Replace")});
}

TEST(PromptRoutingCarrier, ATrimBringsTheWindowBackAndGrowsACompactOne)
{
    struct Case {
        bool hidden;
        bool compact;
        QStringList events;
    };
    // A hidden window only has to be shown, a compact one is shown and then grown, in that order,
    // and a visible full-size one needs nothing. The trim sheet belongs to the window in all three
    // cases.
    const Case cases[] = {
        {true, false, {QStringLiteral("show trim")}},
        {false, true, {QStringLiteral("show trim"), QStringLiteral("grow trim")}},
        {false, false, {}},
    };
    for (const auto &c : cases) {
        Station station;
        station.hidden = c.hidden;
        station.compact = c.compact;
        station.trimDue = true;
        station.changed();
        EXPECT_EQ(station.events, c.events);
        EXPECT_TRUE(station.carrier.inWindow().trimSheet);
        EXPECT_FALSE(station.prompts.current());
    }
}

TEST(PromptRoutingCarrier, InterruptedNoticeAtFullSizeIsAnAlertInTheWindow)
{
    Station station;
    station.notice = QStringLiteral("Recording for C7 was interrupted.");
    station.changed();
    // A QPointer turns null when the alert is deleted, which is how the test sees that it has
    // gone.
    QPointer<QMessageBox> alert = station.carrier.interruptedAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitFor([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->text(), QStringLiteral("Recording interrupted"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Recording for C7 was interrupted."));
    ASSERT_EQ(alertButtons(alert), QStringList{QStringLiteral("OK")});
    // The notice is cleared within the click, but the box may be deleted later, hence the wait for
    // the null pointer.
    alert->buttons().first()->click();
    EXPECT_FALSE(station.notice);
    EXPECT_TRUE(waitFor([&] { return alert.isNull(); }));
    EXPECT_FALSE(station.prompts.current());
}

TEST(PromptRoutingCarrier, APanelPromptStaysThereWhenTheWindowComesBack)
{
    Station station;
    station.hidden = true;
    const QUuid id = station.ask(QStringLiteral("Record Again"));
    station.hidden = false;
    station.changed();
    ASSERT_TRUE(Station::turn());
    EXPECT_TRUE(station.prompts.isShowing(OperatorPromptKind::confirmation(id)));
    EXPECT_EQ(station.carrier.confirmationAlert(), nullptr);

    // Closed without an answer while still due: the window takes it over.
    station.prompts.dismiss(QStringLiteral("test"));
    // No changed() follows dismiss(), so the carrier itself must notice that the panel closed
    // while the confirmation is still pending.
    ASSERT_TRUE(waitFor([&] { return station.carrier.confirmationAlert() != nullptr; }));
    EXPECT_EQ(alertButtons(station.carrier.confirmationAlert()),
              (QStringList{QStringLiteral("Record Again"), QStringLiteral("Cancel")}));
}

TEST(PromptRoutingCarrier, InWindowConfirmationMovesToThePanelOrMakesWayForANewerOne)
{
    Station station;
    const QUuid first = station.ask(QStringLiteral("Record Again"));
    QPointer<QMessageBox> firstAlert = station.carrier.confirmationAlert();
    ASSERT_NE(firstAlert, nullptr);

    const QUuid second = station.ask(QStringLiteral("Replace"));
    EXPECT_TRUE(waitFor([&] { return firstAlert.isNull(); }));
    // Fetched again because the newer question has an alert of its own; firstAlert is null by now.
    QPointer<QMessageBox> secondAlert = station.carrier.confirmationAlert();
    ASSERT_NE(secondAlert, nullptr);
    EXPECT_EQ(alertButtons(secondAlert), (QStringList{QStringLiteral("Replace"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(station.events.isEmpty()); // the withdrawn alert answered nothing
    Q_UNUSED(first);

    // Taking the window's alert down must not clear the confirmation, since the panel has to show
    // the same id next.
    station.hidden = true;
    station.changed();
    EXPECT_TRUE(waitFor([&] { return secondAlert.isNull(); }));
    EXPECT_TRUE(station.prompts.isShowing(OperatorPromptKind::confirmation(second)));
    EXPECT_TRUE(station.events.isEmpty());
}

TEST(PromptRoutingCarrier, AMissingEncoderIsAnAlertInTheFullWindowAndMovesToThePanelWhenItGoesSmall)
{
    Station station;
    station.encoderProblem = EncoderCheck::Problem{false, true, {QStringLiteral("/usr/bin/ffmpeg")}};
    // The check makes the alert pending, and the signal connected in Station's constructor runs
    // changed(). That is why the alert already exists on the next line.
    station.encoder.check(QStringLiteral("Camera Station start"));
    QPointer<QMessageBox> alert = station.carrier.encoderAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitFor([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->text(), QStringLiteral("WARNING! lumeWard.sh not found"));
    EXPECT_TRUE(alertButtons(alert).contains(QStringLiteral("Quit and Fix Problem")));
    EXPECT_FALSE(station.prompts.current());

    // Made compact: the window takes its alert down, still unanswered, and the panel shows it.
    station.compact = true;
    station.changed();
    EXPECT_TRUE(waitFor([&] { return alert.isNull(); }));
    EXPECT_TRUE(station.encoder.alertPending());
    EXPECT_TRUE(station.prompts.isShowing(OperatorPromptKind::encoderMissing()));
    EXPECT_EQ(station.carrier.encoderAlert(), nullptr);

    station.clickInPanel(QStringLiteral("Continue with Built-in Encoder"));
    EXPECT_FALSE(station.encoder.alertPending());
    // encoderProblem is still set, but the operator has answered and the alert is no longer
    // pending, so returning to full size brings nothing back.
    station.compact = false;
    station.changed();
    ASSERT_TRUE(Station::turn());
    EXPECT_EQ(station.carrier.encoderAlert(), nullptr);
}

} // namespace
