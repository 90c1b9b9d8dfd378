/*
 * Checks the sales window at two levels: a first group of tests calls static rule functions with
 * plain values, and a second group shows a real window and drives it. In the second group a test
 * opens the window, acts on its model, on child widgets found by object name, or through keys and
 * clicks, and then compares the model with what the widgets show. Opening brings up the search
 * sheet, so tests that need the bare pane or the keyboard close it first. Searches and purchases
 * finish later than the call that starts them, so their end is waited for before anything is
 * checked.
 */
#include "SalesFixture.h"

#include "Common/StationNavigation.h"
#include "SalesStation/ElidedTextLabel.h"
#include "SalesStation/EmailSheet.h"
#include "SalesStation/KioskButton.h"
#include "SalesStation/KioskImageButtonStyle.h"
#include "SalesStation/SalesKioskLayoutView.h"
#include "SalesStation/SalesProcessingCard.h"
#include "SalesStation/SalesSellingPane.h"
#include "SalesStation/SalesSheets.h"
#include "SalesStation/SalesStationRootView.h"
#include "SalesStation/SalesTrimSheet.h"
#include "SalesStation/SearchSheet.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/MiniSwitchStyle.h"
#include "Settings/SalesSettingsSections.h"
#include "Settings/UploadsSettingsSections.h"
#include "Settings/VersionFooterLink.h"

#include <QuilTestSupport/BusPeer.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Controls = SalesSellingPane::Controls;
using SpaceKey = SalesSellingPane::SpaceKey;

TEST(SalesStationRootViewRules, WindowTitleNamesTheProcessorFamily)
{
    EXPECT_EQ(SalesStationRootView::windowTitleText(QStringLiteral("Intel")),
              QStringLiteral("QuilVideo Sales Station - (Running on Intel)"));
    EXPECT_EQ(SalesStationRootView::windowTitleText(QStringLiteral("AMD")),
              QStringLiteral("QuilVideo Sales Station - (Running on AMD)"));
}

// The order matters beyond its looks: the tab bar is also driven by index, with 0 to 3 meaning
// Sales, Pref, Uploads and General, so moving a tab changes what those indexes open.
TEST(SalesStationRootViewRules, TabsInOrderWithTheirTitles)
{
    QStringList titles;
    for (auto tab : SalesStationRootView::allTabs())
        titles << SalesStationRootView::title(tab);
    EXPECT_EQ(titles, (QStringList{"Sales", "Pref", "Uploads", "General"}));
}

TEST(SalesStationRootViewRules, ControlsFollowSelectionProcessingClipsAndDelivery)
{
    struct Case {
        bool selected, processing;
        qsizetype clips;
        bool delivered;
        Controls want;
    };
    // The first expected flag holds unless a purchase is processing. The second and third also
    // need a selected clip. The fourth needs two clips or more (1 gives false, 2 gives true) and
    // stays on during processing, and the fifth simply follows delivered.
    const Case cases[] = {
        {false, false, 0, false, {true, false, false, false, false}},
        {true, false, 1, false, {true, true, true, false, false}},
        {true, false, 2, false, {true, true, true, true, false}},
        {true, true, 3, true, {false, false, false, true, true}},
        {false, true, 0, false, {false, false, false, false, false}},
        {false, false, 0, true, {true, false, false, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.processing << c.clips << c.delivered);
        EXPECT_EQ(SalesSellingPane::controlsFor(c.selected, c.processing, c.clips, c.delivered), c.want);
    }
}

TEST(SalesStationRootViewRules, HeaderNamesTheSelectedMovie)
{
    // Without a clip the header falls back to the idle title instead of an empty "Selling:".
    EXPECT_EQ(SalesSellingPane::headerText(std::nullopt), QStringLiteral("Sales Station"));
    BrowseClip clip;
    clip.url = QStringLiteral("/m/20260115/P1_m001.mp4");
    // The folders of the clip's url are dropped; just the file name after the last slash is shown.
    EXPECT_EQ(SalesSellingPane::headerText(clip), QStringLiteral("Selling: P1_m001.mp4"));
}

TEST(SalesStationRootViewRules, SpaceBelongsToAPartialCodeStillComingIn)
{
    // A fixed instant that serves as "now"; the cases differ in how long before it the last key
    // came.
    const Clock::SteadyTime t0{10s};
    struct Case {
        const char *partial;
        std::optional<std::chrono::milliseconds> lastKeyAgo;
        SpaceKey want;
    };
    // A space belongs to the code when there is a partial code and its last key is at most 500 ms
    // old, limit included: 500 ms still counts and 501 ms does not. A recent key with an empty
    // partial is not enough, and neither is a partial without a key time.
    const Case cases[] = {
        {"", std::nullopt, SpaceKey::NextCustomer},
        {"", 10ms, SpaceKey::NextCustomer},
        {"C12", 10ms, SpaceKey::PartOfCode},
        {"C12", 500ms, SpaceKey::PartOfCode},
        {"C12", 501ms, SpaceKey::NextCustomer}, // the accumulator drops it on the next key
        {"C12", std::nullopt, SpaceKey::NextCustomer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.partial);
        // Turns an age into a time point: 501 ms before 10 s is 9.499 s, just past the 500 ms gap
        // handed to spaceKey(). A missing age stays missing rather than becoming zero.
        const auto last = c.lastKeyAgo ? std::optional(t0 - *c.lastKeyAgo) : std::nullopt;
        EXPECT_EQ(SalesSellingPane::spaceKey(QString::fromLatin1(c.partial), last, t0, 500ms), c.want);
    }
}

// The root view over the Sales fixture's folders, settings, bus and clock.
class SalesStationRootViewTest : public testing::Test {
protected:
    SalesStationRootViewTest()
    {
        f.model.reset(); // the view makes its own
        // Set explicitly because a missing value counts as kiosk mode, and most tests here look
        // for widgets of the normal layout.
        f.set("prefRunSalesWindowInKioskMode", false);
        f.set("prefSalesLoopMoveInPlayBack", false);
    }

    ~SalesStationRootViewTest() override
    {
        // The view is null if the test ended before open(). Otherwise a failed assertion may have
        // left a purchase running, so it gets up to 90 seconds to finish before the view and its
        // model are destroyed.
        if (view) {
            waitFor([&] { return !view->model().isProcessing(); }, 90s);
            view.reset();
        }
    }

    SalesStationRootView &open()
    {
        // Settings that decide the first layout, such as kiosk mode, have to be in place before
        // this point. Until this assignment view is null, so model(), child() and type() cannot be
        // used.
        view = std::make_unique<SalesStationRootView>(f.setup());
        view->resize(900, 700);
        view->show();
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and this
        // function must return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    SalesStationModel &model() { return view->model(); }
    // Searches the whole widget tree and gives null if no object of that name has the type T.
    // Several callers use the result unchecked, so renaming an object in the view means changing
    // the name here as well.
    template<typename T = QWidget>
    T *child(const char *name)
    {
        return view->findChild<T *>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name) { return child<QPushButton>(name); }
    // Fetched anew at each call, since the scroll area holds a different form after each change
    // between the settings tabs; a pointer kept from an earlier tab must not be reused.
    QWidget *settingsForm() { return child<QScrollArea>("salesSettingsForm")->widget(); }

    // The search sheet that the start opened is closed and the window has the keys.
    void closeSearchAndActivate()
    {
        model().setShowSearchSheet(false);
        // The sheet going took the activation with it.
        view->activateWindow();
        // A fatal failure in a helper leaves the helper alone, not the test that called it, so the
        // test would go on with its keys sent to an inactive window.
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == view.get(); }));
    }

    // Searches the view's model for `code` as typed and waits for the search to end.
    void searchFor(const QString &code)
    {
        model().setSearchText(code);
        await(model().search());
    }

    // Through the window system's path, as a keyboard or a wedge scanner types.
    void type(char character) { QTest::keyClick(view->windowHandle(), character); }

    // Declared before the view so that it is destroyed after it: the view is built over this
    // fixture's setup and must not outlive it.
    SalesFixture f;
    std::unique_ptr<SalesStationRootView> view;
};

TEST_F(SalesStationRootViewTest, ComingOnScreenStartsTheModelWithTheSearchInFrontAndLeavingStopsIt)
{
    open();
    EXPECT_TRUE(StationNavigation::shared().salesStationShown());
    // The key monitor marks a running station: it exists while the window is shown and is gone
    // again after hide().
    EXPECT_NE(model().keyMonitor(), nullptr);
    EXPECT_EQ(view->windowTitle(), SalesStationRootView::windowTitleText(VersionFooterLink::processorFamily()));
    ASSERT_NE(view->sheets().searchSheet(), nullptr);
    EXPECT_TRUE(view->sheets().searchSheet()->isVisible());
    EXPECT_EQ(view->sheets().searchSheet()->windowModality(), Qt::WindowModal);

    // A hide() called by the program is not a spontaneous event, so it stops the station, unlike
    // the hiding that comes with minimising.
    view->hide();
    EXPECT_FALSE(StationNavigation::shared().salesStationShown());
    EXPECT_EQ(model().keyMonitor(), nullptr);
}

// The normal layout's own list of parts has no footer; the version footer
// that every station window carries holds over that list.
TEST_F(SalesStationRootViewTest, TheNormalLayoutKeepsTheVersionFooterEveryStationWindowCarries)
{
    open();
    ASSERT_FALSE(view->showsKioskLayout());
    // Looked up below the normal layout and not in the whole window, so a footer placed elsewhere
    // would not satisfy the test.
    auto *footer = child<QWidget>("salesNormalLayout")->findChild<VersionFooterLink *>();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->modeName(), QStringLiteral("Sales Station"));
    EXPECT_EQ(footer->style(), VersionFooterLink::Style::system);
    EXPECT_TRUE(footer->isVisible());
}

// Minimising the window (or "Show desktop") sends spontaneous hide events to
// everything in it: the station runs on, and sells what a companion asks for.
TEST_F(SalesStationRootViewTest, MinimisedTheStationSellsOnAndRestoredItReopensNothing)
{
    // With editing off no trim sheet stands between the companion's request and the purchase,
    // which nobody could answer while the window is minimised.
    f.set("prefDoAllowMovieToBeEdited", false);
    f.set("prefDoBurnUSBFlash", true);
    const QString movie = f.makeMovie(QStringLiteral("M1_m001.mp4"));
    BusPeer companion;
    open();
    closeSearchAndActivate();
    // A plain widget plays the Settings window; all that matters is whether it is still visible
    // after the restore.
    QWidget settings;
    StationNavigation::shared().setSettingsWindow(&settings);
    settings.show();

    view->showMinimized();
    ASSERT_TRUE(waitFor([&] { return view->isMinimized(); }));
    EXPECT_TRUE(StationNavigation::shared().salesStationShown());
    EXPECT_NE(model().keyMonitor(), nullptr) << "the scanner still types into the station";

    companion.post(QStringLiteral("quilXNotification"), QString(),
                   {{QStringLiteral("action"), QStringLiteral("burnVideo")}, {QStringLiteral("movieFile"), movie}});
    // Two waits are needed: isProcessing() is also false before the request has arrived, so
    // waiting for the end alone could succeed before the purchase began.
    ASSERT_TRUE(waitFor([&] { return model().isProcessing(); })) << "the bus still listens";
    ASSERT_TRUE(waitFor([&] { return !model().isProcessing(); }, 90s));
    EXPECT_TRUE(QFileInfo::exists(f.burn + u'/' + f.day + QStringLiteral("/sold_M1_m001.mp4")))
        << model().statusText().toStdString();

    view->showNormal();
    ASSERT_TRUE(waitFor([&] { return !view->isMinimized() && view->isVisible(); }));
    // Lets events posted by the restore be handled first; checked straight away, a sheet about to
    // reopen would go unnoticed.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(model().showSearchSheet());
    EXPECT_EQ(view->sheets().searchSheet(), nullptr);
    EXPECT_TRUE(settings.isVisible()) << "the Settings window stays open";
    EXPECT_EQ(model().selectedClip()->url, movie) << "the customer stays";
    // The shared navigation object outlives this test while settings is a local, so the pointer
    // has to be taken back before the widget goes out of scope.
    StationNavigation::shared().setSettingsWindow(nullptr);
}

// Codes come from a scanner and may be of any length: the texts that show
// one are elided, and the window keeps the width it was given.
TEST_F(SalesStationRootViewTest, ALongScannedCodeIsElidedAndNeverWidensTheWindow)
{
    // This code becomes part of a real file name, 159 characters with its suffix, and so has to
    // stay within common file name limits. The 500-letter code further down is just searched for,
    // so it can be longer.
    const QString longCode = QString(150, QLatin1Char('L'));
    f.makeMovie(longCode + QStringLiteral("_m001.mp4"));
    open();
    closeSearchAndActivate();
    const int width = view->width();
    auto *status = child<ElidedTextLabel>("salesStatus");
    auto *header = child<ElidedTextLabel>("salesHeader");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(header, nullptr);
    // Layout requests are posted events, so a changed text affects the sizes after the event loop
    // has run.
    const auto settled = [&] {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    };
    for (int length : {150, 500}) {
        SCOPED_TRACE(length);
        const QString code = QString(length, QLatin1Char('N'));
        searchFor(code);
        ASSERT_EQ(model().statusText(), QStringLiteral("No movies found for [") + code + QStringLiteral("] today."));
        settled();
        EXPECT_EQ(view->width(), width);
        // The current width alone proves little: a minimum above it would push the window wider at
        // a later layout pass.
        EXPECT_LT(view->minimumSizeHint().width(), width);
        // The label may break its text into two lines, so the break is turned back into a space
        // before the wording is compared.
        const QString shown = status->text().replace(u'\n', u' ');
        EXPECT_TRUE(shown.startsWith(QStringLiteral("No movies found for [NNN"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("NNN] today."))) << shown.toStdString();
        // The ellipsis character. Together with the intact start and end checked above it shows
        // that the middle of the text was cut, which keeps the closing "today." readable.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_LE(status->text().count(u'\n'), 1) << "two lines at most";
        EXPECT_EQ(status->toolTip(), model().statusText());
    }

    searchFor(longCode);
    ASSERT_TRUE(model().selectedClip());
    settled();
    EXPECT_EQ(view->width(), width);
    EXPECT_TRUE(header->text().startsWith(QStringLiteral("Selling: LLL")));
    EXPECT_TRUE(header->text().endsWith(QStringLiteral("LLL_m001.mp4")));
    EXPECT_TRUE(header->text().contains(QChar(0x2026)));
    // Cutting affects the displayed text alone; the label keeps the whole text so that it can be
    // fitted again.
    EXPECT_EQ(header->fullText(), QStringLiteral("Selling: ") + longCode + QStringLiteral("_m001.mp4"));

    // A short text again is shown whole.
    model().nextCustomer();
    settled();
    EXPECT_EQ(header->text(), QStringLiteral("Sales Station"));
    EXPECT_EQ(status->text(), model().statusText());
    // The tooltip carries the full text just while the label is cut, and is cleared once
    // everything fits.
    EXPECT_TRUE(status->toolTip().isEmpty());
}

// Kiosk art is looked up whenever the layout is recomputed: a theme's file
// copied in while the station runs shows at the next change on the screen.
TEST_F(SalesStationRootViewTest, KioskArtCopiedInWhileRunningShowsAtTheNextRecomputation)
{
    QTemporaryDir theme;
    f.set("prefRunSalesWindowInKioskMode", true);
    f.set("prefCustomForKioskFolder", theme.path());
    open();
    ASSERT_TRUE(view->showsKioskLayout());
    auto *kiosk = child<SalesKioskLayoutView>("salesKioskLayout");
    ASSERT_NE(kiosk, nullptr);
    // Samples the top left pixel of the button's picture. Without art it gives an invalid colour,
    // which also differs from magenta, so the starting check holds with or without a built-in
    // picture.
    const auto stopArt = [&] {
        return kiosk->stopButton()->showsArt() ? kiosk->stopButton()->art()->normal.pixelColor(0, 0) : QColor();
    };
    ASSERT_NE(stopArt(), QColor(Qt::magenta));

    // The theme's own stop button, over the built-in one.
    QImage art(28, 21, QImage::Format_ARGB32);
    // One solid colour, so a single sampled pixel is enough to tell this picture from the built-in
    // one.
    art.fill(Qt::magenta);
    ASSERT_TRUE(art.save(theme.filePath(QStringLiteral("Stop_button.png")), "PNG"));
    searchFor(QStringLiteral("NOBODY")); // a scan: the status line changes
    EXPECT_EQ(stopArt(), QColor(Qt::magenta));
}

TEST_F(SalesStationRootViewTest, TabsSwapOnlyTheContentBelowThePicker)
{
    open();
    auto *tabs = child<QTabBar>("salesTabs");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(view->selectedTab(), SalesStationRootView::SalesTab::sales);
    // Typed before the tabs change and compared at the end: it survives because the tabs replace
    // the content and leave the model alone.
    model().setSearchText(QStringLiteral("P7"));

    tabs->setCurrentIndex(1);
    EXPECT_NE(qobject_cast<SalesSettingsSections *>(settingsForm()), nullptr);
    EXPECT_FALSE(child("salesSellingPane")->isVisible());
    // Dressed as in the Settings window.
    const QList<QCheckBox *> toggles = settingsForm()->findChildren<QCheckBox *>();
    // Guards the loop below, which would pass without checking anything if the form held no check
    // boxes.
    EXPECT_FALSE(toggles.isEmpty());
    for (QCheckBox *toggle : toggles)
        EXPECT_EQ(toggle->style(), MiniSwitchStyle::shared()) << toggle->text().toStdString();
    tabs->setCurrentIndex(2);
    EXPECT_NE(qobject_cast<UploadsSettingsSections *>(settingsForm()), nullptr);
    tabs->setCurrentIndex(3);
    EXPECT_NE(qobject_cast<GeneralSettingsSections *>(settingsForm()), nullptr);
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(child("salesSellingPane")->isVisible());
    EXPECT_EQ(model().searchText(), QStringLiteral("P7"));
}

TEST_F(SalesStationRootViewTest, KioskSettingIsReadWhenTheLayoutIsRecomputedAndNeedsAKioskLayout)
{
    open();
    auto *kiosk = new QWidget;
    view->setKioskLayout(kiosk);
    // Supplying a kiosk layout is not enough by itself while the setting is off.
    EXPECT_FALSE(view->showsKioskLayout());
    f.set("prefRunSalesWindowInKioskMode", true); // in the Pref tab: no switch yet
    EXPECT_FALSE(view->showsKioskLayout());
    // Choosing a tab recomputes the layout, and that is when the changed setting is read. The same
    // step is used below for the missing value and for switching back.
    view->selectTab(SalesStationRootView::SalesTab::pref);
    EXPECT_TRUE(view->showsKioskLayout());
    f.defaults.remove(QStringLiteral("prefRunSalesWindowInKioskMode")); // missing: kiosk
    view->selectTab(SalesStationRootView::SalesTab::sales);
    EXPECT_TRUE(view->showsKioskLayout());
    f.set("prefRunSalesWindowInKioskMode", false);
    view->selectTab(SalesStationRootView::SalesTab::pref);
    EXPECT_FALSE(view->showsKioskLayout());
}

TEST_F(SalesStationRootViewTest, WithoutACustomerFindAndNextAreOfferedAndFindOpensTheSearch)
{
    open();
    model().setShowSearchSheet(false);
    EXPECT_EQ(child<QLabel>("salesHeader")->text(), QStringLiteral("Sales Station"));
    EXPECT_TRUE(child("salesEmptyPlaceholder")->isVisible());
    EXPECT_TRUE(button("findCustomerButton")->isEnabled());
    EXPECT_TRUE(button("nextCustomerButton")->isEnabled());
    EXPECT_FALSE(button("skipButton")->isEnabled());
    EXPECT_FALSE(button("purchaseButton")->isEnabled());
    EXPECT_FALSE(child("salesClipStrip")->isVisible());
    EXPECT_FALSE(button("revealDeliveredButton")->isVisible());
    EXPECT_FALSE(child<QLabel>("salesHeaderSymbol")->pixmap().isNull()) << "our own cart";
    EXPECT_FALSE(button("purchaseButton")->icon().isNull()) << "our own cart with its plus";

    // Leftover text of an earlier customer, there to show that Find clears it and does not carry
    // it into the new search.
    model().setSearchText(QStringLiteral("P9"));
    QTest::mouseClick(button("findCustomerButton"), Qt::LeftButton);
    EXPECT_TRUE(model().showSearchSheet());
    EXPECT_TRUE(model().searchText().isEmpty()) << "the customer before is cleared";
    ASSERT_NE(view->sheets().searchSheet(), nullptr);

    // Closing the sheet by the window's own means tells the model.
    view->sheets().searchSheet()->reject();
    EXPECT_FALSE(model().showSearchSheet());
    EXPECT_EQ(view->sheets().searchSheet(), nullptr);
}

TEST_F(SalesStationRootViewTest, CtrlOneFindsAndSpaceIsNextCustomerUnlessAScanIsComingIn)
{
    open();
    closeSearchAndActivate();
    QTest::keyClick(view->windowHandle(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(model().showSearchSheet());

    closeSearchAndActivate();
    type(' ');
    EXPECT_TRUE(model().showSearchSheet()) << "Next Customer without a customer asks for one";

    closeSearchAndActivate();
    // A scanner is typing "C1 2": the space is part of the code.
    type('C');
    type('1');
    type(' ');
    // The space is neither a command nor kept: the sheet stays closed and the buffer still reads
    // "C1", so the following 2 makes it "C12".
    EXPECT_FALSE(model().showSearchSheet());
    EXPECT_EQ(model().barcode().buffer(), QStringLiteral("C1"));
    type('2');
    EXPECT_EQ(model().barcode().buffer(), QStringLiteral("C12"));

    // Once the scanner's gap has run out the code is gone and Space is Next Customer again.
    f.clock.advance(600ms);
    // The same key now has the opposite effect. The 600 ms came from the fixture's clock, so the
    // gap runs out without the test sleeping.
    type(' ');
    EXPECT_TRUE(model().showSearchSheet());
}

TEST_F(SalesStationRootViewTest, EmailSheetAsksForConfirmationOnlyWhenSetAndCancelBuysNothing)
{
    open();
    model().setShowSearchSheet(false);
    // The same window shows the sheet once for each value, so the second round also proves that
    // nothing of the cancelled first one is left.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        f.set("prefMustConfirmEmail", confirm);
        model().setShowEmailSheet(true);
        EmailSheet *sheet = view->sheets().emailSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_NE(sheet->findChild<QLineEdit *>(QStringLiteral("emailField")), nullptr);
        auto *confirmField = sheet->findChild<QLineEdit *>(QStringLiteral("emailConfirmField"));
        ASSERT_NE(confirmField, nullptr);
        // The confirmation field exists in both cases and is merely hidden when not wanted.
        // isVisibleTo() asks about the field relative to the sheet, whatever the state of the
        // windows above it.
        EXPECT_EQ(confirmField->isVisibleTo(sheet), confirm);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("emailCancelButton")), Qt::LeftButton);
        EXPECT_FALSE(model().showEmailSheet());
        EXPECT_FALSE(model().isProcessing());
        EXPECT_EQ(view->sheets().emailSheet(), nullptr);
    }
}

// Save checks the confirmation as the setting is then: turned on while the
// sheet is open, the sheet shows the field to fill, and the purchase goes on.
TEST_F(SalesStationRootViewTest, EmailSheetFollowsTheConfirmationSettingWhileOpen)
{
    open();
    model().setShowSearchSheet(false);
    f.set("prefPromptForEmail", true);
    f.set("prefMustConfirmEmail", false);
    // Receiving the movie selects it, which gives the purchase below something to buy; with the
    // prompt setting on, that purchase opens the email sheet.
    ASSERT_TRUE(model().receiveMovie(f.makeMovie(QStringLiteral("EM_m001.mp4"))));
    model().purchaseSelectedClip();
    EmailSheet *sheet = view->sheets().emailSheet();
    ASSERT_NE(sheet, nullptr);
    auto *email = sheet->findChild<QLineEdit *>(QStringLiteral("emailField"));
    auto *confirm = sheet->findChild<QLineEdit *>(QStringLiteral("emailConfirmField"));
    ASSERT_TRUE(email && confirm);
    EXPECT_FALSE(confirm->isVisibleTo(sheet));
    // Covers both directions and ends switched on, so the save below really has to pass the
    // comparison of the two fields.
    for (bool on : {true, false, true}) {
        f.set("prefMustConfirmEmail", on);
        EXPECT_EQ(confirm->isVisibleTo(sheet), on);
    }
    QTest::keyClicks(email, QStringLiteral("ann@example.com"));
    // Different capitals on purpose: the two addresses are accepted as equal, so the comparison
    // ignores case.
    QTest::keyClicks(confirm, QStringLiteral("Ann@Example.com"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveEmailButton")), Qt::LeftButton);
    EXPECT_EQ(model().emailErrorMessage(), std::nullopt);
    EXPECT_FALSE(model().showEmailSheet());
    ASSERT_TRUE(waitFor([&] { return !model().isProcessing(); }, 90s));
    EXPECT_EQ(model().statusText(), QStringLiteral("Processed (no delivery channels enabled): sold_EM_m001.mp4"));
}

// A station that runs all day holds the tile pictures of the customer on
// screen, not of every customer since it opened.
TEST_F(SalesStationRootViewTest, TheStripHoldsThePicturesOfTheCurrentCustomerOnly)
{
    open();
    model().setShowSearchSheet(false);
    auto *pane = view->findChild<SalesSellingPane *>();
    ASSERT_NE(pane, nullptr);
    QDir().mkpath(f.dayFolder());
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int customer = 0; customer < 6; ++customer) {
        const QString code = QStringLiteral("TILE%1").arg(customer);
        for (const char *take : {"_m001.mp4", "_m002.mp4"}) {
            const QString movie = f.dayFolder() + u'/' + code + QLatin1String(take);
            // An empty file is enough for the search to list a movie. Its picture lies beside it
            // under the full name plus ".jpg", as in TILE0_m001.mp4.jpg.
            QFile(movie).open(QIODevice::WriteOnly);
            ASSERT_TRUE(picture.save(movie + QStringLiteral(".jpg"), "JPEG"));
        }
        model().setSearchText(code);
        await(model().search());
        ASSERT_EQ(model().clips().size(), 2);
        // If pictures of earlier customers stayed, the count would climb by two each round: 4 for
        // the second customer and 12 for the sixth.
        EXPECT_EQ(pane->heldThumbnailCount(), 2) << "customer " << customer;
    }
    model().nextCustomer();
    EXPECT_EQ(pane->heldThumbnailCount(), 0);
}

TEST_F(SalesStationRootViewTest, TrimSheetOpensPerMovieAndClosingItClearsThePendingMovie)
{
    open();
    model().setShowSearchSheet(false);
    const QString movie = f.makeMovie(QStringLiteral("P1_m001.mp4"));
    // Setting the pending movie in the model is what opens the sheet; no button is involved.
    model().setPendingTrimURL(movie);
    SalesTrimSheet *sheet = view->sheets().trimSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sourceURL().toLocalFile(), movie);
    EXPECT_GE(sheet->minimumWidth(), 640);
    EXPECT_TRUE(waitFor([&] { return sheet->player()->durationSeconds() > 0; }));
    EXPECT_EQ(sheet->player()->currentURL().toLocalFile(), movie) << "loaded without playing";
    // The sheet has a player of its own, so loading a movie to trim leaves the one in the selling
    // pane alone.
    EXPECT_NE(sheet->player(), &model().player());

    // Saving with no movie being bought does nothing visible and keeps the sheet.
    sheet->save(0.1, 0.6);
    EXPECT_FALSE(sheet->isExporting());
    EXPECT_EQ(sheet->exportError(), std::nullopt);
    EXPECT_EQ(view->sheets().trimSheet(), sheet);

    sheet->reject(); // the window's own dismissal
    // Dismissing has to clear the model too, or it would still name a movie to trim with no sheet
    // on screen.
    EXPECT_EQ(model().pendingTrimURL(), std::nullopt);
    EXPECT_EQ(view->sheets().trimSheet(), nullptr);
}

// A customer with two movies of the working day: found through the search
// sheet, played, chosen from the strip, trimmed and bought, then the next customer.
TEST_F(SalesStationRootViewTest, EndToEndFindPlayChooseTrimPurchaseAndNextCustomer)
{
    // Editing brings up the trim sheet during the purchase, and preparing for upload gives it a
    // delivery channel; without one the status would not start with "Purchased" as checked near
    // the end.
    f.set("prefDoAllowMovieToBeEdited", true);
    f.set("prefEnablePrepareForUpload", true);
    const QString first = f.makeMovie(QStringLiteral("P1_m001.mp4"));
    const QString second = f.makeMovie(QStringLiteral("P1_m002.mp4"));
    open();

    SearchSheet *search = view->sheets().searchSheet();
    ASSERT_NE(search, nullptr);
    // The focus arrives some time after the sheet opens, so it is waited for before typing begins.
    EXPECT_TRUE(waitFor([&] { return search->focusWidget() == search->field(); }));
    QTest::keyClicks(search->field(), QStringLiteral("P1"));
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return model().clips().size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !model().showSearchSheet(); }));
    EXPECT_TRUE(waitFor([&] { return view->sheets().searchSheet() == nullptr; }));

    ASSERT_TRUE(model().selectedClip());
    EXPECT_TRUE(waitFor([&] { return model().player().currentURL().toLocalFile() == model().selectedClip()->url; }));
    EXPECT_TRUE(child("salesPlayerView")->isVisible());
    EXPECT_TRUE(child("salesClipStrip")->isVisible());
    const auto tiles = view->findChildren<QToolButton *>(QStringLiteral("clipTile"));
    ASSERT_EQ(tiles.size(), 2);
    const QString firstID = model().selectedClip()->id;
    // Which of the two movies the search selects first is not assumed: the tile whose clipID
    // differs from the selected clip's is clicked, so the click is sure to change the selection.
    QToolButton *other = tiles[0]->property("clipID").toString() == firstID ? tiles[1] : tiles[0];
    EXPECT_FALSE(other->property("selectedClip").toBool());
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_TRUE(model().selectedClip());
    EXPECT_EQ(model().selectedClip()->id, other->property("clipID").toString());
    EXPECT_TRUE(other->property("selectedClip").toBool());
    const QString chosen = model().selectedClip()->url;
    EXPECT_TRUE(chosen == first || chosen == second);
    EXPECT_EQ(child<QLabel>("salesHeader")->text(), QStringLiteral("Selling: ") + QFileInfo(chosen).fileName());

    // A trip to the settings keeps the customer.
    view->selectTab(SalesStationRootView::SalesTab::general);
    view->selectTab(SalesStationRootView::SalesTab::sales);
    EXPECT_EQ(model().selectedClip()->url, chosen);
    EXPECT_EQ(model().clips().size(), 2);

    QTest::mouseClick(button("purchaseButton"), Qt::LeftButton);
    SalesTrimSheet *trim = nullptr;
    // The sheet pointer is assigned inside the condition, so trim is set as soon as the wait
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return (trim = view->sheets().trimSheet()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return trim->player()->durationSeconds() > 0; }));
    // What the window shows at the moment the purchase starts (the views heard it first).
    bool sawProcessing = false;
    // Slots run in the order in which they were connected, so this one sees widgets the views have
    // already updated. Checking here catches the state at the start itself, which polling could
    // miss.
    QObject::connect(&model(), &SalesStationModel::isProcessingChanged, view.get(), [&] {
        // The signal also comes when processing ends, and the checks below do not apply then.
        if (!model().isProcessing())
            return;
        sawProcessing = true;
        EXPECT_TRUE(view->sheets().processingCard()->isVisible());
        EXPECT_FALSE(button("purchaseButton")->isEnabled());
        EXPECT_FALSE(button("skipButton")->isEnabled());
        EXPECT_FALSE(button("nextCustomerButton")->isEnabled());
        EXPECT_TRUE(button("findCustomerButton")->isEnabled());
        EXPECT_EQ(view->sheets().trimSheet(), nullptr);
    });
    trim->save(0.1, 0.7);
    // The flag stays set once processing has been seen, so even a run that starts and ends between
    // two polls is noticed. Waiting on isProcessing() itself could miss it.
    ASSERT_TRUE(waitFor([&] { return sawProcessing; }, 60s));
    ASSERT_TRUE(waitFor([&] { return !model().isProcessing(); }, 90s));
    EXPECT_FALSE(view->sheets().processingCard()->isVisible());
    EXPECT_TRUE(model().lastDeliveredURL());
    EXPECT_TRUE(button("revealDeliveredButton")->isVisible());
    EXPECT_TRUE(child<QLabel>("salesStatus")->text().startsWith(QStringLiteral("Purchased")));

    QTest::mouseClick(button("nextCustomerButton"), Qt::LeftButton);
    EXPECT_EQ(model().selectedClip(), std::nullopt);
    // Next Customer drops the selection and opens the search in one step, leaving the window as it
    // was when first opened.
    EXPECT_TRUE(model().showSearchSheet());
    EXPECT_FALSE(child("salesClipStrip")->isVisible());
    EXPECT_EQ(child<QLabel>("salesHeader")->text(), QStringLiteral("Sales Station"));
}

} // namespace
