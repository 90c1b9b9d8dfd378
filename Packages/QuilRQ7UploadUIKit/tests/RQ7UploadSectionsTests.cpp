/*
 * Checks the building blocks of the upload form and the form that stacks them, by typing,
 * clicking, dragging and drawing as an operator would. Most tests build a station in temporary
 * folders, put one widget on it and follow a change along its path: from the widget to the stored
 * settings and the queue's configuration, or from the station back to the widget. Text, tints and
 * symbols are mostly checked through static functions with tables of cases, without a station.
 * Delays run on a manual clock, while file work, folder looks and account checks finish in their
 * own time and are awaited by polling.
 */
#include "QuilRQ7UploadUIKit/RQ7AccountCheckRow.h"
#include "QuilRQ7UploadUIKit/RQ7AddFiles.h"
#include "QuilRQ7UploadUIKit/RQ7DropZone.h"
#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"
#include "QuilRQ7UploadUIKit/RQ7FieldCommit.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsStatus.h"
#include "QuilRQ7UploadUIKit/RQ7Section.h"
#include "QuilRQ7UploadUIKit/RQ7SectionWrapper.h"
#include "QuilRQ7UploadUIKit/RQ7UploadAccountSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadAddFilesSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadAdvancedSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadDisplaySection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadFolderRow.h"
#include "QuilRQ7UploadUIKit/RQ7UploadFoldersSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadForm.h"
#include "QuilRQ7UploadUIKit/RQ7UploadQueueSection.h"
#include "StationFixture.h"

#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QLayout>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QEnterEvent>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <typeinfo>

using namespace quil;
using namespace std::chrono_literals;
using Key = RQ7UploadPrefs::Key;
using Health = RQ7UploadHealth;
using quil::test::StationFixture;

namespace {

// Selects the old text first, so the first key replaces it. With an empty text no key is sent and
// the old text merely stays selected.
void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Sends the focus event straight to the field. Real focus changes need an active window, which a
// test run may not have.
void leave(QLineEdit *field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
}

// Searches the whole tree below the root for an exact match, hidden labels included. A hit
// therefore shows that the text exists, not that it can be seen.
QLabel *labelWithText(const QWidget *root, const QString &text)
{
    for (auto *label : root->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

TEST(RQ7Section, APlainSectionShowsItsTitleAndAccessoryOnlyWithATitle)
{
    auto *accessory = new QLabel(QStringLiteral("acc"));
    RQ7Section titled(QStringLiteral("Uploads"), new QLabel(QStringLiteral("rows")), accessory);
    EXPECT_TRUE(labelWithText(&titled, QStringLiteral("Uploads")));
    // The sections are not on screen, where isVisible would be false for their children whatever
    // the section decided. isHidden tells what the section itself chose.
    EXPECT_FALSE(accessory->isHidden());

    auto *hiddenAccessory = new QLabel(QStringLiteral("acc"));
    RQ7Section untitled(QString(), new QLabel(QStringLiteral("rows")), hiddenAccessory);
    EXPECT_TRUE(hiddenAccessory->isHidden());
    EXPECT_FALSE(untitled.rows()->isHidden());
}

// Nests two wrappers and then takes them away one at a time, so the same section passes from the
// inner look to the outer one and at last to the plain one.
TEST(RQ7Section, TheNearestWrapperUpTheParentChainDrawsTheSection)
{
    QWidget outer;
    auto *inner = new QWidget(&outer);
    QStringList calls;
    // Makes a wrapper that records its name and the title it was given, and returns a widget
    // carrying that name. Moving the rows into that widget is what tells the section that its
    // content is in use.
    const auto wrapperNamed = [&calls](QString name) {
        return [&calls, name](const QString &title, QWidget *rows, QWidget *) -> QWidget * {
            calls << name + QLatin1Char(':') + title;
            auto *look = new QWidget;
            look->setObjectName(name);
            rows->setParent(look);
            return look;
        };
    };
    RQ7SectionWrapper::set(&outer, wrapperNamed(QStringLiteral("outer")));
    RQ7SectionWrapper::set(inner, wrapperNamed(QStringLiteral("inner")));
    auto *inOuter = new RQ7Section(QStringLiteral("A"), new QLabel, nullptr, &outer);
    // An empty title goes to the wrapper unchanged.
    auto *inInner = new RQ7Section(QString(), new QLabel, nullptr, inner);
    // The section directly in the outer widget skips the inner wrapper, as the search goes up
    // through parents and not across to siblings or down to children.
    EXPECT_EQ(inOuter->shown()->objectName(), QStringLiteral("outer"));
    EXPECT_EQ(inInner->shown()->objectName(), QStringLiteral("inner"));
    // The record has the inner name with nothing after the colon, which shows that the wrapper was
    // called for the untitled section as well.
    EXPECT_TRUE(calls.contains(QStringLiteral("inner:")));

    // Taking the inner one away redraws the sections below it with the outer one.
    RQ7SectionWrapper::set(inner, {});
    EXPECT_EQ(inInner->shown()->objectName(), QStringLiteral("outer"));
    RQ7SectionWrapper::set(&outer, {});
    // With no wrapper left the section draws itself. Its rows have been moved from look to look by
    // now and must have outlived each of them.
    EXPECT_EQ(inInner->shown()->objectName(), QStringLiteral("rq7PlainSection"));
    EXPECT_FALSE(inInner->rows()->isHidden());
}

TEST(RQ7Section, AWrapperThatLeavesTheRowsOutMakesTheSectionDisappear)
{
    QWidget host;
    // This wrapper returns a bare widget and ignores the rows and accessory it is handed. Both
    // must then be hidden, or they would float about without a place in the look.
    RQ7SectionWrapper::set(&host, [](const QString &, QWidget *, QWidget *) { return new QWidget; });
    auto *accessory = new QLabel;
    auto *section = new RQ7Section(QStringLiteral("Gone"), new QLabel(QStringLiteral("rows")), accessory, &host);
    EXPECT_TRUE(section->rows()->isHidden());
    EXPECT_TRUE(accessory->isHidden());
    EXPECT_FALSE(labelWithText(section, QStringLiteral("Gone")));
}

// Walks one field through the three ways to commit, Enter, leaving and a pause in typing, and then
// a second field that has no pause.
TEST(RQ7FieldCommit, HandsTextOnOnlyWhenCommitted)
{
    ManualClock clock;
    QLineEdit field;
    field.setText(QStringLiteral("acme"));
    QStringList committed;
    // The field's text at the start counts as already committed, which is why coming back to acme
    // below hands nothing on.
    RQ7FieldCommit commit(&field, field.text(), RQ7FieldCommit::Settle::After,
                          [&committed](const QString &text) { committed << text; }, clock);

    type(&field, QStringLiteral("acm"));
    // One millisecond short of the pause. The next key starts it again, so after another pause
    // less one millisecond nearly two pauses have passed since the first key and still nothing is
    // handed on.
    clock.advance(RQ7FieldCommit::kSettle - 1ms);
    EXPECT_TRUE(committed.isEmpty()); // still typing
    QTest::keyClick(&field, Qt::Key_E);
    clock.advance(RQ7FieldCommit::kSettle - 1ms);
    EXPECT_TRUE(committed.isEmpty()); // each keystroke starts the pause again
    clock.advance(1ms);
    EXPECT_TRUE(committed.isEmpty()); // back to what was committed: nothing to hand on

    // The cursor stands at the end, so the key is appended and the text becomes acme2.
    QTest::keyClicks(&field, QStringLiteral("2"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(committed, QStringList{QStringLiteral("acme2")});
    // Twice the pause goes by without a second commit of the same text. A pause left running after
    // Enter would hand acme2 on again.
    clock.advance(RQ7FieldCommit::kSettle * 2);
    EXPECT_EQ(committed.size(), 1); // Enter ended the pause

    QTest::keyClicks(&field, QStringLiteral("3"));
    leave(&field);
    EXPECT_EQ(committed.last(), QStringLiteral("acme23"));

    QTest::keyClicks(&field, QStringLiteral("4"));
    clock.advance(RQ7FieldCommit::kSettle);
    EXPECT_EQ(committed.last(), QStringLiteral("acme234"));
    // Three commits in all, acme2, acme23 and acme234: one by Enter, one by leaving and one by the
    // pause. Leaving did not also leave a pause behind.
    EXPECT_EQ(committed.size(), 3);

    // Without the pause only Enter or leaving commits.
    QLineEdit secret;
    QStringList secrets;
    RQ7FieldCommit enterOnly(&secret, QString(), RQ7FieldCommit::Settle::Never,
                             [&secrets](const QString &text) { secrets << text; }, clock);
    QTest::keyClicks(&secret, QStringLiteral("0a1b"));
    clock.advance(RQ7FieldCommit::kSettle * 3);
    EXPECT_TRUE(secrets.isEmpty());
    // Key_Enter is the key on the number pad and Key_Return the one in the main block; the field
    // has to take both.
    QTest::keyClick(&secret, Qt::Key_Enter);
    EXPECT_EQ(secrets, QStringList{QStringLiteral("0a1b")});
}

// A half-typed account would have the queue send files to the wrong place, so typing must change
// neither the stored setting nor the queue's configuration. The steps cover Enter, leaving the
// field and the settling pause in turn.
TEST(RQ7UploadAccountSection, AccountAndLocationReachTheQueueOnlyWhenCommitted)
{
    StationFixture f;
    RQ7UploadAccountSection section(*f.station, RQ7UploadAccountSection::RunningToggle::Shown, nullptr, f.clock);
    auto *account = section.findChild<QLineEdit *>(QStringLiteral("account"));
    auto *location = section.findChild<QLineEdit *>(QStringLiteral("location"));
    ASSERT_TRUE(account && location);
    EXPECT_EQ(account->text(), QStringLiteral("factory"));

    type(account, QStringLiteral("acm"));
    EXPECT_EQ(f.queueConfig().account, QStringLiteral("factory"));
    // Nothing is stored at this point, so the account in the queue is still the default and not a
    // saved value that happens to equal it.
    EXPECT_FALSE(f.defaults.hasStoredValue(f.prefs.key(Key::Account)));
    // Something else applying the settings meanwhile still finds no half-typed account.
    f.station->applyPrefs();
    EXPECT_EQ(f.queueConfig().account, QStringLiteral("factory"));
    QTest::keyClicks(account, QStringLiteral("e"));
    QTest::keyClick(account, Qt::Key_Return);
    EXPECT_EQ(f.stored(Key::Account), QStringLiteral("acme"));
    EXPECT_EQ(f.queueConfig().account, QStringLiteral("acme"));

    type(location, QStringLiteral("SHOP7"));
    EXPECT_EQ(f.queueConfig().locationID, QStringLiteral("LOC00001"));
    leave(location);
    EXPECT_EQ(f.queueConfig().locationID, QStringLiteral("SHOP7"));

    type(location, QStringLiteral("SHOP8"));
    f.clock.advance(RQ7FieldCommit::kSettle);
    EXPECT_EQ(f.queueConfig().locationID, QStringLiteral("SHOP8"));

    // An empty account is stored and applied like any other.
    type(account, QString());
    // Typing an empty text sent no key but left the old account selected; this key deletes it.
    QTest::keyClick(account, Qt::Key_Backspace);
    QTest::keyClick(account, Qt::Key_Return);
    // Asks whether a value exists before looking at it. An empty account has to count as set, and
    // not be mistaken for a missing setting that falls back to the default.
    EXPECT_TRUE(f.defaults.hasStoredValue(f.prefs.key(Key::Account)));
    EXPECT_EQ(f.stored(Key::Account), QString());
}

TEST(RQ7UploadAccountSection, PickersApplyThroughTheStationAndTheToggleRuns)
{
    StationFixture f;
    // Stored and applied before the section is built, so the picker meets a value outside its
    // choices when it first reads the station.
    f.defaults.set(f.prefs.key(Key::MaxConcurrentPhotos), qlonglong(3));
    f.station->applyPrefs();
    RQ7UploadAccountSection section(*f.station, RQ7UploadAccountSection::RunningToggle::Shown, nullptr, f.clock);
    auto *photos = section.findChild<QComboBox *>(QStringLiteral("photosAtOnce"));
    auto *done = section.findChild<QComboBox *>(QStringLiteral("nameAlreadyInDoneUpload"));
    // 3 is no choice: it stays in force and selects none.
    EXPECT_EQ(photos->currentIndex(), -1);
    EXPECT_EQ(f.station->maxConcurrentPhotos(), 3);
    // Emits the signal a user's pick would emit. Emitting it does not move the box itself, so the
    // 6 found below shows that the section set the index back from the station's value.
    photos->activated(photos->findData(qlonglong(6)));
    EXPECT_EQ(f.queueConfig().maxConcurrentPhotos, 6);
    EXPECT_EQ(photos->currentData().toLongLong(), 6);
    done->activated(done->findData(QStringLiteral("replace")));
    EXPECT_EQ(f.station->doneCollision(), RQ7DoneCollision::Replace);

    auto *uploading = section.findChild<QCheckBox *>(QStringLiteral("uploading"));
    ASSERT_TRUE(uploading);
    uploading->click();
    EXPECT_TRUE(f.station->wantsRunning());
    // The hint is looked up by the text for the running state, so it must have been exchanged when
    // the box was ticked.
    EXPECT_TRUE(labelWithText(&section, RQ7UploadAccountSection::runningHint(true)));

    RQ7UploadAccountSection hidden(*f.station, RQ7UploadAccountSection::RunningToggle::Hidden, nullptr, f.clock);
    EXPECT_FALSE(hidden.findChild<QCheckBox *>(QStringLiteral("uploading")));
}

TEST(RQ7UploadAccountSection, HintAndHeldNotice)
{
    EXPECT_EQ(RQ7UploadAccountSection::runningHint(true),
              QStringLiteral("Sending everything in forUpload. Untick to pause; nothing is lost."));
    EXPECT_EQ(RQ7UploadAccountSection::runningHint(false),
              QStringLiteral("Paused \u2014 files wait in forUpload until this is ticked."));
    struct Case { bool wants; bool held; bool shown; };
    // The notice needs both: uploads are wanted and they are held. Holding without wanting is
    // plain pausing and shows nothing.
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                         Case{false, false, false}})
        EXPECT_EQ(RQ7UploadAccountSection::showsHeldNotice(c.wants, c.held), c.shown);
}

TEST(RQ7AccountCheckRow, LooksOfTheStates)
{
    using State = RQ7AccountCheck::State;
    struct Case { State state; QString symbol; RQ7Tint symbolTint; QString text; RQ7Tint textTint; };
    // The event name goes into rich text, so & turns into &amp; while the bold tags around it stay
    // markup. An empty name gives the plain Account OK. The details handed to the failed states,
    // 401 and timeout, do not appear in the row's text, and a default state has no symbol at all.
    const Case cases[] = {
        {State::valid(QStringLiteral("Fair & Square")), QStringLiteral("checkmark.circle.fill"), RQ7Tint::Green,
         QStringLiteral("Event: <b>Fair &amp; Square</b>"), RQ7Tint::Secondary},
        {State::valid(QString()), QStringLiteral("checkmark.circle.fill"), RQ7Tint::Green, QStringLiteral("Account OK"),
         RQ7Tint::Secondary},
        {State::invalid(QStringLiteral("401")), QStringLiteral("exclamationmark.triangle.fill"), RQ7Tint::Red,
         QStringLiteral("Not recognised \u2014 check account / location"), RQ7Tint::Red},
        {State::unreachable(QStringLiteral("timeout")), QStringLiteral("wifi.exclamationmark"), RQ7Tint::Secondary,
         QStringLiteral("Can't reach server \u2014 will retry"), RQ7Tint::Secondary},
        {State{}, QString(), RQ7Tint::Secondary, QStringLiteral("Checking account\u2026"), RQ7Tint::Secondary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RQ7AccountCheckRow::lookOf(c.state),
                  (RQ7AccountCheckRow::Look{c.symbol, c.symbolTint, c.text, c.textTint}));
    }
}

// Whether `widget`, drawn, shows pixels of about `colour`: a style sheet
// colours text, and a symbol must take its colour where it is drawn.
bool drawsColour(QWidget &widget, const QColor &colour)
{
    // Grabbing renders the widget into a pixmap without the need for a window in front. The
    // conversion gives each pixel separate alpha and colour values to compare.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Nearly transparent pixels are skipped, as the smoothed edges of a symbol carry
            // unreliable colours. Each channel may differ by up to 23, so slight blending still
            // counts as the colour.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 24
                && std::abs(pixel.green() - colour.green()) < 24 && std::abs(pixel.blue() - colour.blue()) < 24)
                return true;
        }
    }
    return false;
}

TEST(RQ7AccountCheckRow, SpinsWhileCheckingShowsItsSymbolInColourAndTintsTheButtonUnderThePointer)
{
    ManualClock clock;
    // The check asks for its configuration through a function and fetches through the transport
    // given here, so no network is involved. The canned answer has status 200 and an event name,
    // which makes the account valid.
    RQ7UploadConfig config;
    config.baseURL = QUrl(QStringLiteral("https://upload.invalid/"));
    config.account = QStringLiteral("shop12");
    config.locationID = QStringLiteral("3");
    RQ7AccountCheck::Options options;
    options.clock = &clock;
    options.transport = [](const QUrl &, CancelToken) {
        return RQ7AccountCheck::Answer{200, "<r><event>Fair</event></r>"};
    };
    RQ7AccountCheck check([config] { return config; }, [](RQ7UploadLogLevel, const QString &) {}, options);
    RQ7AccountCheckRow row(check);
    row.show();
    auto *button = row.findChild<QToolButton *>(QStringLiteral("checkAccountAgain"));
    ASSERT_TRUE(button);
    // No check has finished yet: the button spins, though it can be pressed.
    EXPECT_TRUE(row.isSpinning());
    EXPECT_TRUE(button->isEnabled());

    check.run();
    // Seeing the check run has to come before waiting for its end, as the button is disabled just
    // during that time.
    ASSERT_TRUE(test::waitFor([&] { return check.isChecking(); }));
    EXPECT_TRUE(row.isSpinning());
    EXPECT_FALSE(button->isEnabled());
    // The clock moves with each poll so that delays timed on it can pass. The state turning valid
    // is not enough by itself: the check must also have stopped running before the button is free
    // again.
    ASSERT_TRUE(test::waitFor([&] {
        clock.advance(100ms);
        return check.state().kind == RQ7AccountCheck::State::Kind::Valid && !check.isChecking();
    }));
    EXPECT_FALSE(row.isSpinning());
    EXPECT_TRUE(button->isEnabled());

    // Finds the symbol as the label that holds a picture, since the row's text label has none.
    QLabel *symbol = nullptr;
    for (auto *label : row.findChildren<QLabel *>()) {
        if (!label->pixmap().isNull())
            symbol = label;
    }
    ASSERT_TRUE(symbol);
    EXPECT_TRUE(drawsColour(*symbol, tintColour(RQ7Tint::Green, row.palette())));

    const QColor accent = tintColour(RQ7Tint::Accent, row.palette());
    // Checked before the pointer enters, so that the accent found afterwards can come from
    // hovering alone.
    EXPECT_FALSE(drawsColour(*button, accent));
    // The enter event goes straight to the button, which makes the result independent of where the
    // real pointer is. The matching leave event below must undo both the hover state and the tint.
    QEnterEvent enter(QPointF(8, 8), QPointF(8, 8), QPointF(8, 8));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(row.isHovering());
    EXPECT_TRUE(drawsColour(*button, accent));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(row.isHovering());
    EXPECT_FALSE(drawsColour(*button, accent));
}

TEST(RQ7ForUploadsStatus, WarningSymbolsShowInTheirColour)
{
    // The station is not running yet, so one photo in forUpload is enough for the orange warning
    // about a paused queue with files waiting.
    StationFixture f;
    RQ7ForUploadsStatus status(*f.station);
    status.show();
    QFile photo(f.queueConfig().forUploadFolder.toLocalFile() + QStringLiteral("/12345_a.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("photo");
    photo.close();
    f.station->refresh();
    ASSERT_TRUE(test::waitFor([&] {
        // The station works out its health with a delay on the manual clock. Each poll passes that
        // delay again, because the listing of the new file may arrive later than the first one.
        f.clock.advance(RQ7UploadStation::kHealthDelay);
        return status.status().tint == RQ7Tint::Orange;
    }));
    auto *symbol = status.findChild<QLabel *>(QStringLiteral("statusSymbol"));
    ASSERT_TRUE(symbol);
    EXPECT_TRUE(drawsColour(*symbol, tintColour(RQ7Tint::Orange, status.palette())));

    // Uploads are held before the station is set running, so the photo is still waiting when the
    // account problem takes over and turns the status red.
    f.station->holdUploads(QStringLiteral("401 who?"));
    f.station->setRunning(true);
    ASSERT_TRUE(test::waitFor([&] {
        f.clock.advance(RQ7UploadStation::kHealthDelay);
        return status.status().tint == RQ7Tint::Red;
    }));
    EXPECT_TRUE(drawsColour(*symbol, tintColour(RQ7Tint::Red, status.palette())));
    // The old colour must be gone too, or a new symbol drawn over the old one would pass.
    EXPECT_FALSE(drawsColour(*symbol, tintColour(RQ7Tint::Orange, status.palette())));
}

TEST(RQ7ForUploadsStatus, TextsTintsAndRetryOfEveryHealth)
{
    // A default-built locale is a copy of the current default, which is put back at the end. The
    // US locale in between gives the thousands separators in the expected texts.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using Status = RQ7ForUploadsStatus::Status;
    const QString triangle = QStringLiteral("exclamationmark.triangle");
    struct Case { Health health; int waiting; std::optional<QString> address; Status status; };
    // The cases pair a health with the number waiting and, where there is one, a problem with the
    // server address. That problem changes an invalid account from Held to Not sending, replaces
    // the detail and switches off the last field. Sending 2 with 1,000 more shows 1,000, although
    // 1002 wait in total, so that text takes its number from the health.
    const Case cases[] = {
        {Health::paused(0), 0, {}, {QStringLiteral("Paused"), RQ7Tint::Secondary, {}, {}, false}},
        {Health::paused(1200), 1200, {},
         {QStringLiteral("Paused \u2014 1,200 waiting. Tick Uploading to send."), RQ7Tint::Orange,
          QStringLiteral("pause.circle"), {}, false}},
        {Health::accountInvalid(QStringLiteral("401 who?")), 4, {},
         {QStringLiteral("Held \u2014 account / location not recognised \u00b7 4 waiting"), RQ7Tint::Red,
          QStringLiteral("exclamationmark.icloud"), QStringLiteral("401 who?"), true}},
        {Health::accountInvalid(QStringLiteral("https")), 2, QStringLiteral("the server address must begin with https://"),
         {QStringLiteral("Not sending \u2014 the server address must be https \u00b7 2 waiting"), RQ7Tint::Red, triangle,
          QStringLiteral("the server address must begin with https://"), false}},
        {Health::failing(3, QStringLiteral("HTTP 500")), 5, {},
         {QStringLiteral("3 failed \u2014 retrying \u00b7 5 waiting"), RQ7Tint::Yellow, triangle,
          QStringLiteral("HTTP 500"), false}},
        {Health::failing(1, QString()), 1, {},
         {QStringLiteral("1 failed \u2014 retrying \u00b7 1 waiting"), RQ7Tint::Yellow, triangle, {}, false}},
        {Health::unreachable(QStringLiteral("timed out")), 4, {},
         {QStringLiteral("Can't reach server \u2014 retrying \u00b7 4 waiting"), RQ7Tint::Yellow, triangle,
          QStringLiteral("timed out"), false}},
        {Health::sending(2, 1000), 1002, {},
         {QStringLiteral("Sending 2 \u00b7 1,000 waiting"), RQ7Tint::Secondary, {}, {}, false}},
        {Health::waitingRows(7), 7, {}, {QStringLiteral("7 waiting"), RQ7Tint::Secondary, {}, {}, false}},
        {Health::idle(), 0, {}, {QStringLiteral("All sent \u2014 watching forUpload"), RQ7Tint::Secondary, {}, {}, false}},
    };
    // The trace adds the expected text to a failure, which tells the cases apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.text.toStdString());
        EXPECT_EQ(RQ7ForUploadsStatus::statusOf(c.health, c.waiting, c.address), c.status);
    }
    QLocale::setDefault(previous);
}

TEST(RQ7ForUploadsStatus, AMovieWithItsThumbnailWaitsOnce)
{
    const auto row = [](RQ7ItemKind kind, RQ7ItemState::Kind state) {
        RQ7UploadItem item;
        item.kind = kind;
        item.state = RQ7ItemState::of(state);
        return item;
    };
    using S = RQ7ItemState::Kind;
    // Six rows give four: the queued, failed and uploading photos and the movie count, while the
    // movie's own thumbnail and the finished photo do not. Counting the thumbnail as well would
    // show one movie as two.
    const QList<RQ7UploadItem> rows{row(RQ7ItemKind::Photo, S::Queued), row(RQ7ItemKind::Photo, S::Failed),
                                    row(RQ7ItemKind::Photo, S::Uploading), row(RQ7ItemKind::Movie, S::WaitingForThumbnail),
                                    row(RQ7ItemKind::MovieThumbnail, S::Queued), row(RQ7ItemKind::Photo, S::Done)};
    EXPECT_EQ(RQ7ForUploadsStatus::waitingCount(rows), 4);
}

TEST(RQ7UploadAdvancedSection, APlainHttpServerShowsItsProblemAndSendsNothing)
{
    StationFixture f;
    // Running from the start, so that a refused address can be seen to stop the queue.
    f.station->setRunning(true);
    ASSERT_TRUE(f.station->queue().isRunning());
    RQ7UploadAdvancedSection section(*f.station, nullptr, nullptr, f.clock);
    auto *server = section.serverField();
    auto *problem = section.findChild<QLabel *>(QStringLiteral("serverProblem"));
    EXPECT_EQ(server->text(), QStringLiteral("https://upload.invalid/"));
    EXPECT_TRUE(problem->isHidden());

    struct Case { const char *address; bool refused; };
    for (const Case c : {Case{"http://upload.example/", true}, Case{"http://127.0.0.1:8080/", false},
                         Case{"https://upload.example/", false}, Case{"ftp://upload.example/", true}}) {
        SCOPED_TRACE(c.address);
        type(server, QString::fromLatin1(c.address));
        // Typed, not committed: the queue keeps the address it had.
        EXPECT_NE(f.queueConfig().baseURL.toString(), QString::fromLatin1(c.address));
        QTest::keyClick(server, Qt::Key_Return);
        // A refused address is stored and passed to the queue like the others. Refusing means
        // showing the problem and not sending, rather than throwing away what was typed.
        EXPECT_EQ(f.stored(Key::BaseURL), QString::fromLatin1(c.address));
        EXPECT_EQ(f.queueConfig().baseURL, QUrl(QString::fromLatin1(c.address)));
        EXPECT_EQ(problem->isHidden(), !c.refused);
        EXPECT_EQ(f.station->queue().isRunning(), !c.refused);
    }
}

TEST(RQ7UploadFolderRow, APathIsRedUnlessItNamesAFolder)
{
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("folder"));
    QFile file(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    struct Case { QString path; bool folder; };
    // A path counts when it leads to an existing folder, not to a file or to nothing. The last
    // case spells the temporary folder relative to home: with home at /home/me and the folder at
    // /tmp/x it reads ~/../../tmp/x, so both the tilde and the steps up must be resolved.
    const Case cases[] = {{root.filePath(QStringLiteral("folder")), true},
                          {root.filePath(QStringLiteral("file")), false},
                          {root.filePath(QStringLiteral("missing")), false},
                          {QStringLiteral("~"), true},
                          {QStringLiteral("~/") + QDir::home().relativeFilePath(root.path()), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(RQ7UploadFolderRow::namesFolder(c.path), c.folder);
    }
}

// Replaces the row's look at its folder with one that blocks until released, then checks the three
// stages of the answer: unknown, not a folder, and a folder.
TEST(RQ7UploadFolderRow, LooksAtItsFolderOffTheMainThreadAndNeverWaitsForIt)
{
    QTemporaryDir root;
    const QString missing = root.filePath(QStringLiteral("missing"));
    // A look that stalls as on a hung network mount, until the test lets it
    // go; shared, as a look may still run when the row is gone.
    struct Gate {
        // The flag is guarded by the mutex because it is what the blocked look waits on. The two
        // other values are atomic, as the test reads them while a look is still blocked.
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
        std::atomic<int> looks{0};
        std::atomic<bool> lookedOnMain{false};
    };
    const auto gate = std::make_shared<Gate>();
    RQ7UploadFolderRow row(QStringLiteral("forUpload"), missing, [](const QString &) {});
    row.setFolderCheck([gate](const QString &path) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            gate->lookedOnMain = true;
        ++gate->looks;
        // Waiting on the flag covers a release that comes before the wait begins, and wake-ups
        // without a cause. The limit of 20 seconds lets the worker end even if the test stops
        // early and nobody releases it.
        std::unique_lock lock(gate->mutex);
        gate->released.wait_for(lock, 20s, [&] { return gate->free; });
        return RQ7UploadFolderRow::namesFolder(path);
    });
    row.show();
    // Drawing is what starts a look, so the row is made to draw at once.
    row.repaint();
    ASSERT_TRUE(test::waitFor([&] { return gate->looks.load() == 1; }));
    // Draws go on while the look stalls, without a second look piling up.
    row.repaint();
    row.repaint();
    EXPECT_EQ(gate->looks.load(), 1);
    EXPECT_FALSE(gate->lookedOnMain.load());
    // No answer yet is a state of its own. The path must not turn red while the folder has merely
    // not been looked at.
    EXPECT_EQ(row.shownNamesFolder(), std::nullopt);
    QLabel *shown = nullptr;
    // The label is found by its tooltip, which holds the full path.
    for (auto *label : row.findChildren<QLabel *>()) {
        if (label->toolTip() == missing)
            shown = label;
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->styleSheet().contains(styleColour(RQ7Tint::Red)));
    {
        // The flag is set under the lock, so the change cannot fall between the worker's test of
        // it and its going to sleep, where the notification would be lost.
        const std::lock_guard lock(gate->mutex);
        gate->free = true;
    }
    gate->released.notify_all();
    // An optional without a value does not equal false, so this ends on a real answer and not on
    // the unknown state.
    ASSERT_TRUE(test::waitFor([&] { return row.shownNamesFolder() == false; }));
    EXPECT_TRUE(shown->styleSheet().contains(styleColour(RQ7Tint::Red)));

    // The folder appears: a later draw's look turns the path back.
    QDir().mkpath(missing);
    ASSERT_TRUE(test::waitFor([&] {
        // Draws again with each poll, since one look may still have seen the folder missing. The
        // gate stays open now, so these looks return at once.
        row.repaint();
        return row.shownNamesFolder() == true;
    }));
    EXPECT_FALSE(shown->styleSheet().contains(styleColour(RQ7Tint::Red)));
    EXPECT_FALSE(gate->lookedOnMain.load());
}

TEST(RQ7UploadFoldersSection, AChosenFolderIsStoredAndAppliedOnce)
{
    StationFixture f;
    RQ7UploadFoldersSection section(*f.station);
    const QString before = f.prefs.defaultFolderPath(Key::ForUploadFolder);
    EXPECT_EQ(section.forUploadRow()->path(), before);
    // Choosing the path already in force stores nothing, so the setting keeps following the
    // default.
    section.forUploadRow()->choose(before);
    EXPECT_FALSE(f.defaults.hasStoredValue(f.prefs.key(Key::ForUploadFolder)));

    const QString chosen = f.root.filePath(QStringLiteral("mine"));
    QDir().mkpath(chosen);
    section.forUploadRow()->choose(chosen);
    EXPECT_EQ(f.stored(Key::ForUploadFolder), chosen);
    // The setting keeps the path as it was chosen, whereas the queue's URL ends with a slash,
    // which marks it as a folder.
    EXPECT_EQ(f.queueConfig().forUploadFolder, QUrl::fromLocalFile(chosen + QLatin1Char('/')));

    // Stored elsewhere: the row follows.
    f.defaults.set(f.prefs.key(Key::DoneFolder), QStringLiteral("~/done"));
    // The row shows the stored text with its tilde, not the path it stands for.
    EXPECT_EQ(section.doneRow()->path(), QStringLiteral("~/done"));
}

TEST(RQ7UploadDisplaySection, ThumbnailsOffDisablesTheStyleAndChangesTheNote)
{
    StationFixture f;
    // Spiral is no known style. The picker falls back to ring while the setting is left alone.
    f.defaults.set(f.prefs.key(Key::ProgressStyle), QStringLiteral("Spiral"));
    RQ7UploadDisplaySection section(*f.station);
    auto *thumbnails = section.findChild<QCheckBox *>(QStringLiteral("showThumbnails"));
    auto *style = section.findChild<QComboBox *>(QStringLiteral("progressStyle"));
    EXPECT_TRUE(thumbnails->isChecked());
    EXPECT_EQ(style->currentData().toString(), QStringLiteral("ring"));
    EXPECT_TRUE(style->isEnabled());
    EXPECT_TRUE(labelWithText(&section, RQ7UploadDisplaySection::note(true)));
    thumbnails->click();
    // Read with true as the fallback, so false can come only from a value that was really stored.
    EXPECT_FALSE(f.defaults.boolValue(f.prefs.key(Key::ShowThumbnails), true));
    EXPECT_FALSE(style->isEnabled());
    EXPECT_TRUE(labelWithText(&section, QStringLiteral("Thumbnails off: rows show a photo / movie icon and a progress ring.")));
    // The signal is emitted directly, which works on a disabled box as well. The style is still
    // stored, ready for when thumbnails are back on.
    style->activated(style->findData(QStringLiteral("bar")));
    EXPECT_EQ(f.stored(Key::ProgressStyle), QStringLiteral("bar"));
}

TEST(RQ7DropZone, TextsAndFileUrls)
{
    // The progress holds the total first and the number done second. 1234 of 5000 is 0.2468, and 0
    // of 0 must give 0 instead of a division by zero. The German case shows that the locale passed
    // in decides the separator, not the default one.
    const struct {
        RQ7ImportProgress progress;
        QLocale locale;
        QString text;
        double fraction;
    } cases[] = {
        {{0, 0, {}}, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Adding 0 of 0\u2026"), 0},
        {{5000, 1234, {}}, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Adding 1,234 of 5,000\u2026"), 0.2468},
        {{5000, 1234, {}}, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Adding 1.234 of 5.000\u2026"), 0.2468},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RQ7DropZone::addingText(c.progress, c.locale), c.text);
        EXPECT_DOUBLE_EQ(c.progress.fraction(), c.fraction);
    }
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"));
    const QUrl web(QStringLiteral("https://example.com/a.jpg"));
    // Keeps local files in their order, duplicates included. The web address goes, and so does
    // a.jpg, which has no scheme and so names no local file.
    EXPECT_EQ(RQ7AddFiles::fileUrls({web, file, QUrl(QStringLiteral("a.jpg")), file}), (QList<QUrl>{file, file}));
}

// A drag of `urls` entered, then dropped, on `zone`; answers whether the drop was accepted.
bool dropOn(RQ7DropZone &zone, const QList<QUrl> &urls, bool *targetedWhileOver = nullptr)
{
    // The data can live on the stack because sendEvent returns after the zone has handled the
    // event.
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF centre = QRectF(zone.rect()).center();
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &enter);
    // Read between entering and dropping, the one moment at which the zone should be highlighted.
    // Callers that don't care leave the pointer null.
    if (targetedWhileOver)
        *targetedWhileOver = zone.dropTargeted();
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &drop);
    return drop.isAccepted();
}

// Looks through subfolders too and returns bare names, so it does not matter where below the
// folder a file landed. Sorting makes the result comparable with a fixed list.
QStringList namesIn(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.nextFileInfo().fileName();
    names.sort();
    return names;
}

// Makes the parent folders first. A failed open ends this helper and marks the test as failed, but
// the test itself goes on.
void writeFile(const QString &path, const QByteArray &bytes = "photo")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(RQ7UploadAddFilesSection, DroppedFilesAndFoldersReachForUpload)
{
    StationFixture f;
    RQ7UploadAddFilesSection section(*f.station);
    EXPECT_EQ(section.title(), QStringLiteral("Add Files"));
    RQ7DropZone &zone = *section.dropZone();
    zone.resize(400, 160);
    const QString sources = f.root.filePath(QStringLiteral("sources"));
    writeFile(sources + QStringLiteral("/single.jpg"));
    writeFile(sources + QStringLiteral("/shoot/a.jpg"));
    writeFile(sources + QStringLiteral("/shoot/b.jpg"));

    bool targeted = false;
    // A file, a folder and a web link in one drop. The folder is expected to arrive as the two
    // files in it, and the link is passed over without spoiling the rest.
    EXPECT_TRUE(dropOn(zone, {QUrl::fromLocalFile(sources + QStringLiteral("/single.jpg")),
                              QUrl::fromLocalFile(sources + QStringLiteral("/shoot")),
                              QUrl(QStringLiteral("https://example.com/c.jpg"))},
                       &targeted));
    EXPECT_TRUE(targeted);
    EXPECT_FALSE(zone.dropTargeted());
    const QString forUpload = f.prefs.defaultFolderPath(Key::ForUploadFolder);
    const QStringList added{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("single.jpg")};
    // Copying goes on after the drop has returned, so the names are polled. A failure prints what
    // had arrived by then.
    ASSERT_TRUE(test::waitFor([&] { return namesIn(forUpload) == added; })) << namesIn(forUpload).join(u',').toStdString();
    auto *message = zone.findChild<QLabel *>(QStringLiteral("importMessage"));
    // The message comes after the files, so it has its own wait. Its text is compared with the
    // station's, which shows that the zone displays it unchanged.
    ASSERT_TRUE(test::waitFor([&] { return !message->isHidden(); }));
    EXPECT_EQ(message->text(), f.station->importMessageText());

    // A drag without URLs is refused; web links alone are taken and start nothing.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // An enter event is enough here: without acceptance at this point no drop would follow.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(RQ7AddFiles::add({QUrl(QStringLiteral("https://example.com/c.jpg"))}, *f.station));
}

TEST(RQ7UploadAddFilesSection, ARunningAddShowsItsCountAndCanBeCancelled)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    StationFixture f;
    RQ7DropZone zone(*f.station);
    const QString big = f.root.filePath(QStringLiteral("sources/big.jpg"));
    // 8 << 20 bytes are 8 MiB, a copy with some work to it. The checks right after the start run
    // before the event loop can report any progress.
    writeFile(big, QByteArray(8 << 20, 'b'));
    auto *idle = zone.findChild<QPushButton *>(QStringLiteral("chooseFiles"));
    auto *cancel = zone.findChild<QPushButton *>(QStringLiteral("cancelImport"));
    EXPECT_TRUE(idle->isVisibleTo(&zone));
    EXPECT_FALSE(cancel->isVisibleTo(&zone));

    // The result is kept, as the copy has to be awaited further down, before the fixture and its
    // folders go away.
    auto running = f.station->queue().importFiles({big});
    // Progress is set before importFiles returns, so the zone has already changed from its buttons
    // to the running view without any waiting.
    ASSERT_TRUE(f.station->importProgress().has_value());
    EXPECT_FALSE(idle->isVisibleTo(&zone));
    EXPECT_TRUE(cancel->isVisibleTo(&zone));
    EXPECT_EQ(zone.findChild<QLabel *>(QStringLiteral("adding"))->text(), QStringLiteral("Adding 0 of 1\u2026"));
    EXPECT_EQ(zone.findChild<RQ7ProgressRing *>()->fraction(), 0);

    // Another drop meanwhile still goes to the station, which refuses it.
    EXPECT_TRUE(dropOn(zone, {QUrl::fromLocalFile(big)}));
    // The zone accepts the second drop because it leaves the decision to the station. The refusal
    // then shows up as a message that begins with Still.
    ASSERT_TRUE(test::waitFor([&] { return f.station->importMessageText().startsWith(QStringLiteral("Still ")); }));
    cancel->click();
    // Waits for the import to end after the cancel. The buttons return a little later, when the
    // zone hears of it, hence the wait that follows.
    test::await(std::move(running));
    ASSERT_TRUE(test::waitFor([&] { return idle->isVisibleTo(&zone); }));
    QLocale::setDefault(QLocale::c());
}

TEST(RQ7UploadAddFilesSection, AFolderChosenInTheChooserIsAdded)
{
    StationFixture f;
    RQ7DropZone zone(*f.station);
    const QString shoot = f.root.filePath(QStringLiteral("sources/shoot"));
    writeFile(shoot + QStringLiteral("/a.jpg"));

    // The click returns with the chooser open instead of blocking until it closes, which lets the
    // test operate it.
    zone.findChild<QPushButton *>(QStringLiteral("chooseFolder"))->click();
    QFileDialog *chooser = zone.chooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(zone.showImporter());
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    // Closing is reported back later, so the flag is polled. Cancelling must leave no import
    // message behind.
    QMetaObject::invokeMethod(chooser, "reject");
    ASSERT_TRUE(test::waitFor([&] { return !zone.showImporter(); }));
    EXPECT_EQ(f.station->importMessage(), std::nullopt);

    // The operator types the folder and confirms, as in the running app.
    zone.chooseFolder();
    ASSERT_TRUE(zone.chooser());
    zone.chooser()->selectFile(shoot);
    // Invoked by name because accept is protected in QFileDialog. It takes the path that was just
    // selected, as confirming by hand would.
    QMetaObject::invokeMethod(zone.chooser(), "accept");
    const QString forUpload = f.prefs.defaultFolderPath(Key::ForUploadFolder);
    ASSERT_TRUE(test::waitFor([&] { return namesIn(forUpload) == QStringList{QStringLiteral("a.jpg")}; }));
}

} // namespace

TEST(RQ7UploadForm, HoldsTheFiveSectionsInTheirOrderAndTheHostsWrapperDrawsThem)
{
    StationFixture f;
    QWidget host;
    QStringList wrapped;
    // Set before the form is built, so its sections find the wrapper on their way up the parents
    // when they first draw themselves.
    RQ7SectionWrapper::set(&host, [&wrapped](const QString &title, QWidget *rows, QWidget *) -> QWidget * {
        wrapped << title;
        auto *look = new QWidget;
        rows->setParent(look);
        return look;
    });
    auto *form = new RQ7UploadForm(*f.station, &host);
    EXPECT_EQ(&form->station(), f.station.get());
    QList<const std::type_info *> order;
    auto *layout = form->layout();
    // Spacers and other widgets in the layout fail the cast and are skipped. The typeid of the
    // object behind the pointer gives its real class, where the pointer's own type would be
    // RQ7Section for all of them.
    for (int i = 0; i < layout->count(); ++i)
        if (auto *section = qobject_cast<RQ7Section *>(layout->itemAt(i)->widget()))
            order << &typeid(*section);
    const QList<const std::type_info *> expected{&typeid(RQ7UploadAccountSection), &typeid(RQ7UploadFoldersSection),
                                                 &typeid(RQ7UploadAddFilesSection), &typeid(RQ7UploadQueueSection),
                                                 &typeid(RQ7UploadAdvancedSection)};
    EXPECT_EQ(order, expected);
    // Five calls for five sections: each was drawn through the wrapper once, with no redraw while
    // the form was put together. A failure lists the titles.
    EXPECT_EQ(wrapped.size(), 5) << wrapped.join(QStringLiteral(", ")).toStdString();
}
