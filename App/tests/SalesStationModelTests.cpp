// The Sales Station model: state, start and stop, the scanner's keys, the
// kiosk notice, the search of the working day's folder and the station bus.
#include "SalesFixture.h"

#include "SalesStation/ConfinedMoviePath.h"
#include "SalesStation/RunSalesWindowInKioskMode.h"
#include "Common/SalesStationSettings.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/KeyedLineEdit.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Keys go to the window and not to a widget, so they pass through the application as real ones do
// and a key monitor can see them. A carriage return becomes the Return key that ends a scanned
// code. The text must be Latin-1, as toLatin1() gives 0 for other characters.
void type(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::keyClick(window, c.toLatin1());
    }
}

// The action and the sender are inserted last, so they win over entries of the same name in
// `extra`.
QVariantMap message(const QString &action, const QVariantMap &extra = {})
{
    QVariantMap info = extra;
    info.insert(QStringLiteral("action"), action);
    info.insert(QStringLiteral("senderApp"), QStringLiteral("QUIL-Morvanex.app"));
    return info;
}

// Bus messages go out from a companion's own connection.
struct SalesBus : SalesFixture {
    BusPeer peer;

    // Returns without waiting for the model, which hears the message in a later turn of the event
    // loop. Tests therefore wait for a status or state that the message brings about.
    void post(const QString &action, const QVariantMap &extra = {})
    {
        peer.post(QStringLiteral("quilXNotification"), QString(), message(action, extra));
    }
};

} // namespace

TEST(SalesStationKioskMode, OnlyAStoredBooleanFalseTurnsItOff)
{
    UserDefaults defaults(QStringLiteral("test.kiosk.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {});
    const QString key = QStringLiteral("prefRunSalesWindowInKioskMode");
    EXPECT_TRUE(runSalesWindowInKioskMode(defaults)); // missing
    // The number 0 and the text "false" are the telling rows: QVariant::toBool() would make both
    // false, yet the kiosk stays on. The type of the stored value has to be checked as well as its
    // value.
    const std::pair<QVariant, bool> cases[] = {
        {false, false}, {true, true}, {QStringLiteral("NO"), true}, {0, true}, {QStringLiteral("false"), true},
    };
    for (const auto &[value, kiosk] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        defaults.set(key, value);
        EXPECT_EQ(runSalesWindowInKioskMode(defaults), kiosk);
    }
}

TEST(SalesStationModel, StartsWithItsInitialStateAndNotifiesOnlyOnChange)
{
    SalesFixture s;
    SalesStationModel &m = *s.model;
    EXPECT_EQ(m.statusText(), QStringLiteral("Find a customer to begin."));
    EXPECT_TRUE(m.searchText().isEmpty());
    EXPECT_TRUE(m.clips().isEmpty());
    EXPECT_FALSE(m.selectedClip() || m.kioskNotice() || m.lastDeliveredURL() || m.pendingTrimURL() ||
                 m.emailErrorMessage());
    EXPECT_FALSE(m.isProcessing() || m.showSearchSheet() || m.showEmailSheet() || m.customerDisplayActive());
    EXPECT_EQ(m.keyMonitor(), nullptr);
    EXPECT_EQ(m.kioskNoticeTask(), 0u);

    // Each property is set to the value it already has at least once. The search text and the
    // sheet change once and signal once; the trim URL is empty from the start, so clearing it
    // signals nothing.
    QSignalSpy search(&m, &SalesStationModel::searchTextChanged);
    QSignalSpy sheet(&m, &SalesStationModel::showSearchSheetChanged);
    QSignalSpy trim(&m, &SalesStationModel::pendingTrimURLChanged);
    m.setSearchText(QStringLiteral("A1"));
    m.setSearchText(QStringLiteral("A1"));
    m.setShowSearchSheet(false);
    m.setShowSearchSheet(true);
    m.setShowSearchSheet(true);
    m.setPendingTrimURL(std::nullopt);
    EXPECT_EQ(search.count(), 1);
    EXPECT_EQ(sheet.count(), 1);
    EXPECT_EQ(trim.count(), 0);
}

TEST(SalesStationModel, StopIsHarmlessTwiceOrFirstAndAStartAfterItRegistersAgain)
{
    SalesFixture s;
    s.set("prefRunSalesWindowInKioskMode", false);
    s.set("prefSalesLoopMoveInPlayBack", false);
    SalesStationModel &m = *s.model;
    // No start has happened yet, so stop() must cope with a monitor and observers that do not
    // exist.
    m.stop();
    m.stop();
    // The second round shows that stop() leaves nothing behind that would keep a later start()
    // from registering again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m.start();
        EXPECT_NE(m.keyMonitor(), nullptr);
        EXPECT_NE(m.screenObserver(), nullptr);
        EXPECT_EQ(m.bus().observers().size(), 3u);
        EXPECT_TRUE(m.showSearchSheet()); // outside kiosk mode the station asks for a code
        EXPECT_FALSE(m.player().loops());
        m.start(); // twice: nothing doubles
        EXPECT_EQ(m.bus().observers().size(), 3u);
        m.stop();
        EXPECT_EQ(m.keyMonitor(), nullptr);
        EXPECT_EQ(m.screenObserver(), nullptr);
        EXPECT_TRUE(m.bus().observers().empty());
        // stop() does not close the sheet for the test. It is closed here so that the next round's
        // check sees a sheet opened by its own start().
        m.setShowSearchSheet(false);
    }
}

TEST(SalesStationModel, WithTheKioskKeyMissingItRunsAsAKioskWithoutSheetLoopingWithoutCustomerDisplay)
{
    SalesFixture s;
    s.set("prefSalesShowCustomerWindowOnExternalScreen", true);
    s.model.reset();
    int made = 0;
    auto setup = s.setup();
    // Two screens and the display setting turned on: everything a customer display needs is there,
    // so only kiosk mode can be the reason why none is made.
    setup.screens = [] { return QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)}; };
    setup.makeCustomerDisplay = [&made](SalesStationModel &) -> std::unique_ptr<CustomerDisplay> {
        ++made;
        return nullptr;
    };
    s.model = std::make_unique<SalesStationModel>(setup);
    s.model->start();
    EXPECT_FALSE(s.model->showSearchSheet());
    EXPECT_TRUE(s.model->player().loops());
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(s.model->customerDisplayActive());
}

namespace {

// Where the model put its customer display, as a window would be told.
class RecordedDisplay : public CustomerDisplay {
public:
    // The list belongs to the test and is held by reference, so the events can still be read after
    // the model has closed and destroyed the display.
    explicit RecordedDisplay(QList<QString> &events) : m_events(events) {}
    void showCovering(const QRect &frame) override
    {
        // Written as text, so a whole run of calls is compared in one step and is readable when it
        // differs.
        m_events << QStringLiteral("show %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    }
    void close() override { m_events << QStringLiteral("close"); }

private:
    QList<QString> &m_events;
};

} // namespace

TEST(SalesStationModel, TheCustomerDisplayCoversTheLastScreenAndLoopsUntilOneScreenIsLeft)
{
    SalesFixture s;
    s.set("prefRunSalesWindowInKioskMode", false);
    s.set("prefSalesShowCustomerWindowOnExternalScreen", true);
    // With the loop setting off, looping can come only from the customer display. It must
    // therefore start with the display and end with it.
    s.set("prefSalesLoopMoveInPlayBack", false);
    QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720), QRect(3200, 0, 800, 600)};
    QList<QString> events;
    auto setup = s.setup();
    setup.screens = [&screens] { return screens; };
    setup.makeCustomerDisplay = [&events](SalesStationModel &) { return std::make_unique<RecordedDisplay>(events); };
    s.model = std::make_unique<SalesStationModel>(setup);
    SalesStationModel &m = *s.model;

    m.start();
    EXPECT_TRUE(m.customerDisplayActive());
    EXPECT_TRUE(m.player().loops());
    screens.removeLast();
    m.updateCustomerDisplay();
    screens.removeLast();
    m.updateCustomerDisplay();
    // Three screens, then two, then one: shown on the third, moved to the second, closed. No
    // "close" between the two "show" entries means that one display is moved and not replaced.
    EXPECT_EQ(events, (QList<QString>{QStringLiteral("show 3200,0 800x600"), QStringLiteral("show 1920,0 1280x720"),
                                      QStringLiteral("close")}));
    EXPECT_EQ(m.customerDisplay(), nullptr);
    EXPECT_FALSE(m.customerDisplayActive());
    EXPECT_FALSE(m.player().loops());
}

// On a fresh install the station acts on each of its settings as the
// settings window shows it: the catalogue's one default. (The loop was read
// with a default of its own, so the window showed it on and nothing looped.)
TEST(SalesStationModel, OnAFreshInstallItActsOnEachSettingsCatalogueDefault)
{
    using S = SalesStationSettings;
    SalesFixture s;
    EXPECT_EQ(runSalesWindowInKioskMode(s.defaults), S::runInKioskMode.defaultValue());
    // The normal layout, where the loop and the customer display are the settings' own.
    s.set("prefRunSalesWindowInKioskMode", false);
    QList<QString> events;
    auto setup = s.setup();
    setup.screens = [] { return QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)}; };
    setup.makeCustomerDisplay = [&events](SalesStationModel &) { return std::make_unique<RecordedDisplay>(events); };
    s.model = std::make_unique<SalesStationModel>(setup);
    SalesStationModel &m = *s.model;
    m.start();
    // Expectations are taken from the catalogue and not written as true or false, so the test
    // compares the station with its settings whatever the defaults are.
    EXPECT_EQ(m.customerDisplayActive(), S::customerWindowOnExternalScreen.defaultValue());
    // Either reason is enough to loop: the setting itself or a customer display in use.
    EXPECT_EQ(m.player().loops(), S::loopMovieInPlayback.defaultValue() || m.customerDisplayActive());
    // After stop() the customer display no longer counts, so the loop of the movie played next
    // depends on the setting alone.
    m.stop();
    m.setShowSearchSheet(false);
    m.playClip(BrowseClip{s.makeMovie(QStringLiteral("F1_m001.mp4")), QStringLiteral("F1"),
                          s.dayFolder() + QStringLiteral("/F1_m001.mp4"), std::nullopt, std::nullopt});
    EXPECT_EQ(m.player().loops(), S::loopMovieInPlayback.defaultValue());

    // A purchase asks for what the defaults ask for, and delivers to their channels.
    ASSERT_FALSE(S::promptForEmail.defaultValue() || S::allowMovieToBeEdited.defaultValue() ||
                 S::enablePrepareForUpload.defaultValue() || S::burnUSBFlash.defaultValue())
        << "the checks below follow these defaults";
    // With email and editing off by default, the purchase asks no questions and goes straight to
    // processing.
    m.purchaseSelectedClip();
    EXPECT_FALSE(m.showEmailSheet());
    EXPECT_EQ(m.pendingTrimURL(), std::nullopt);
    ASSERT_TRUE(s.purchased());
    EXPECT_EQ(m.statusText(), QStringLiteral("Processed (no delivery channels enabled): sold_F1_m001.mp4"));
}

TEST(SalesStationModel, KeysReachTheFocusedFieldOfAnOpenSheetWhileAScanFindsTheMovies)
{
    SalesFixture s;
    s.makeMovie(QStringLiteral("ABC123_m001.mp4"));
    SalesStationModel &m = *s.model;
    m.start();

    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet(&window);
    // A window-modal dialog takes the input away from its parent window. The scan must be heard
    // all the same, and the field with the focus must still get its keys.
    sheet.setWindowModality(Qt::WindowModal);
    auto *field = new KeyedLineEdit;
    (new QVBoxLayout(&sheet))->addWidget(field);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    field->setFocus();

    type(sheet.windowHandle(), QStringLiteral("ZZ"));
    // Escape clears the scan read so far but not the field. The search is therefore for "abc123",
    // while the field ends up with "ZZabc123".
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Escape); // starts over
    type(sheet.windowHandle(), QStringLiteral("abc123\r"));
    // No search is called for here: the Return at the end of the code has to start it. It runs on
    // after the key, hence the wait.
    ASSERT_TRUE(waitFor([&] { return m.clips().size() == 1; }));
    EXPECT_EQ(m.searchText(), QStringLiteral("abc123"));
    EXPECT_EQ(m.statusText(), QStringLiteral("1 movie for [abc123]."));
    EXPECT_EQ(field->text(), QStringLiteral("ZZabc123"));
    EXPECT_TRUE(field->keys.contains(Qt::Key_Escape));
    EXPECT_TRUE(field->keys.contains(Qt::Key_Return));
}

TEST(SalesStationModel, AKioskNoticeIsReplacedByANewerOneAndClearedSixSecondsAfterItWasSet)
{
    SalesFixture s;
    SalesStationModel &m = *s.model;
    // Worked through on the manual clock: the first notice is set at 0 s and would go at 6 s, the
    // second is set at 4 s and goes at 10 s. At 8 s the second must still stand, so the first
    // one's time-out may not clear it.
    m.showKioskNotice(QStringLiteral("first"));
    const quint64 firstTask = m.kioskNoticeTask();
    s.clock.advance(4s);
    m.showKioskNotice(QStringLiteral("second"));
    EXPECT_NE(m.kioskNoticeTask(), firstTask);
    s.clock.advance(4s); // 8 s after the first, 4 s after the second
    EXPECT_EQ(m.kioskNotice(), QStringLiteral("second"));
    s.clock.advance(2s);
    EXPECT_EQ(m.kioskNotice(), std::nullopt);
    EXPECT_EQ(m.kioskNoticeTask(), 0u);
    // No wait may be left on the clock, neither the one that ran out nor that of the notice
    // replaced.
    EXPECT_EQ(s.clock.sleeperCount(), 0);

    // Playing a movie clears a notice at once.
    m.showKioskNotice(QStringLiteral("third"));
    m.playClip(BrowseClip{s.makeMovie(QStringLiteral("K1_m001.mp4")), QStringLiteral("K1"),
                          s.dayFolder() + QStringLiteral("/K1_m001.mp4"), std::nullopt, std::nullopt});
    EXPECT_EQ(m.kioskNotice(), std::nullopt);
}

TEST(SalesStationSearch, FindsTheCodesMoviesOfTheWorkingDayInNameOrderAndPlaysTheFirst)
{
    SalesFixture s;
    s.makeMovie(QStringLiteral("abc123_m002.MOV"));
    s.makeMovie(QStringLiteral("ABC123_m001.mp4"));
    // Near misses that must not be found: a picture, a longer code with the same beginning, a
    // hidden file and a file that is no movie.
    for (const char *other : {"ABC123.jpg", "ABC1234_m001.mp4", ".ABC123_m001.mp4", "ABC123_m003.txt"})
        QFile(s.dayFolder() + u'/' + QLatin1String(other)).open(QIODevice::WriteOnly);
    // A thumbnail is named after the whole movie file name with ".jpg" added, so it belongs to
    // m001 only; m002 is expected to have none.
    QFile(s.dayFolder() + QStringLiteral("/ABC123_m001.mp4.jpg")).open(QIODevice::WriteOnly);
    LogCapture log;
    SalesStationModel &m = *s.model;
    m.setShowSearchSheet(true);

    // The space and the line break are dropped, but the letters stay as typed. Files match in
    // either case, while the customer ID and the status keep "abc123".
    s.searchFor(QStringLiteral(" abc123\n"));
    ASSERT_EQ(m.clips().size(), 2);
    // m001 was made after m002 and differs from it in case, so neither the order of creation nor
    // plain character codes may be mistaken for the name order: the numbers decide.
    EXPECT_EQ(QFileInfo(m.clips()[0].url).fileName(), QStringLiteral("ABC123_m001.mp4"));
    EXPECT_EQ(QFileInfo(m.clips()[1].url).fileName(), QStringLiteral("abc123_m002.MOV"));
    EXPECT_EQ(m.clips()[0].customerID, QStringLiteral("abc123"));
    EXPECT_EQ(m.clips()[0].thumbnailURL, s.dayFolder() + QStringLiteral("/ABC123_m001.mp4.jpg"));
    EXPECT_EQ(m.clips()[1].thumbnailURL, std::nullopt);
    EXPECT_EQ(m.searchText(), QStringLiteral("abc123"));
    EXPECT_EQ(m.statusText(), QStringLiteral("2 movies for [abc123]."));
    EXPECT_EQ(m.selectedClip(), m.clips()[0]);
    EXPECT_FALSE(m.showSearchSheet());
    EXPECT_TRUE(log.messages(QStringLiteral("sales"))
                    .contains(QStringLiteral("Search [abc123] in ") + s.masters + QStringLiteral("/<yyyyMMdd> → 2 movie(s)")));

    // Nothing found: the movie on screen stays, and the kiosk notice goes after 6 s.
    const auto playing = m.selectedClip();
    s.searchFor(QStringLiteral("NOBODY"));
    EXPECT_EQ(m.statusText(), QStringLiteral("No movies found for [NOBODY] today."));
    EXPECT_EQ(m.kioskNotice(), QStringLiteral("No movie found for NOBODY"));
    EXPECT_EQ(m.selectedClip(), playing);
    EXPECT_TRUE(m.clips().isEmpty());
    s.clock.advance(6s);
    EXPECT_EQ(m.kioskNotice(), std::nullopt);
}

TEST(SalesStationSearch, OneMovieIsSingularAndShortlyAfterMidnightThePreviousDayIsSearched)
{
    SalesFixture s;
    // The movie lies in the folder of the 14th, the day before the fixture's.
    s.makeMovie(QStringLiteral("ZED_m001.mp4"), s.masters + QStringLiteral("/20260114"));
    SalesStationModel &m = *s.model;
    s.clock.setNow(QDateTime(QDate(2026, 1, 15), QTime(1, 30)));
    s.searchFor(QStringLiteral("zed"));
    EXPECT_EQ(m.statusText(), QStringLiteral("1 movie for [zed]."));
    // The working day turns at 02:00 exactly: 01:30 still belongs to the 14th, and 02:00 already
    // searches the folder of the 15th, where no such movie is.
    s.clock.setNow(QDateTime(QDate(2026, 1, 15), QTime(2, 0)));
    s.searchFor(QStringLiteral("zed"));
    EXPECT_EQ(m.statusText(), QStringLiteral("No movies found for [zed] today."));
}

// Nothing typed changes nothing; a scan that the normalisation drops whole is
// said to be no code, in the status and the kiosk notice, so that the outcome
// of the search before it does not stand as this one's.
TEST(SalesStationSearch, TextThatNormalisesToNothingIsSaidToBeNoCode)
{
    SalesFixture s;
    s.makeMovie(QStringLiteral("ABC123_m001.mp4"));
    LogCapture log;
    SalesStationModel &m = *s.model;
    // The third text would survive a plain trim: it holds an escape character and one from the
    // private use area. Both have to be dropped before it is decided that nothing was typed.
    for (const QString &text : {QString(), QStringLiteral(" \n"), QStringLiteral("\x1b\uF700\r\n")}) {
        m.setSearchText(text);
        await(m.search());
        EXPECT_EQ(m.statusText(), SalesStationModel::kIdleStatus);
        // The text stays as it was set, not normalised, since no search took place.
        EXPECT_EQ(m.searchText(), text);
        EXPECT_EQ(m.kioskNotice(), std::nullopt);
    }
    EXPECT_TRUE(log.messages(QStringLiteral("sales")).isEmpty());

    const struct {
        const char *scanned;
        const char *shown;
    } dropped[] = {
        {"ABC123/..", "ABC123/.."},
        {"https://photos.example.com/?c=1", "https://photos.example.com/?c=1"},
        {"\x02 gallery/%%/ \r\n", "gallery/%%/"},
    };
    for (const auto &c : dropped) {
        SCOPED_TRACE(c.scanned);
        // Each round begins with a successful search, so there is an earlier result that could
        // wrongly stand and a movie on screen that must stay.
        s.searchFor(QStringLiteral("ABC123"));
        ASSERT_EQ(m.statusText(), QStringLiteral("1 movie for [ABC123]."));
        const auto playing = m.selectedClip();
        s.searchFor(QString::fromUtf8(c.scanned));
        // The status quotes what was scanned, without control characters and outer spaces, as the
        // third row shows. The kiosk notice below only says that it was no code, and the search
        // text keeps the scan unchanged.
        EXPECT_EQ(m.statusText(), QStringLiteral("Not a customer code: [") + QString::fromUtf8(c.shown) + QStringLiteral("]."));
        EXPECT_EQ(m.kioskNotice(), QStringLiteral("Not a customer code"));
        EXPECT_EQ(m.searchText(), QString::fromUtf8(c.scanned));
        EXPECT_EQ(m.clips().size(), 1);
        EXPECT_EQ(m.selectedClip(), playing);
    }
}

TEST(SalesStationSearch, TheNewestSearchDecidesEvenWhenAnOlderOneEndsLater)
{
    SalesFixture s;
    // The first search lists a large folder; the second, started right after it, a small one.
    const QString large = s.root + QStringLiteral("/Large/") + s.day;
    QDir().mkpath(large);
    // The number of files is what makes the first search slow; their contents are empty. Numbers
    // are padded to five digits, so file 1 is OLD00001, the code searched for below.
    for (int i = 0; i < 20000; ++i)
        QFile(large + QStringLiteral("/OLD%1_m001.mp4").arg(i, 5, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    s.makeMovie(QStringLiteral("NEW_m001.mp4"));
    SalesStationModel &m = *s.model;

    s.set("prefOriginalVideosFolder", s.root + QStringLiteral("/Large"));
    m.setSearchText(QStringLiteral("OLD00001"));
    // A QCoro task starts running when it is called, so this search is under way while the setting
    // still names the large folder. The task is kept so that it can be waited for later.
    QCoro::Task<> older = m.search();
    s.set("prefOriginalVideosFolder", s.masters);
    m.setSearchText(QStringLiteral("NEW"));
    await(m.search());
    // The older search is waited for as well, so that its result has had its chance to overwrite
    // the newer one before anything is checked.
    await(std::move(older));
    ASSERT_EQ(m.clips().size(), 1);
    EXPECT_EQ(m.clips()[0].customerID, QStringLiteral("NEW"));
    EXPECT_EQ(m.statusText(), QStringLiteral("1 movie for [NEW]."));
    EXPECT_EQ(m.searchText(), QStringLiteral("NEW"));
}

TEST(SalesStationBus, EachActionDoesWhatItsTableSays)
{
    SalesBus s;
    // With editing off, a burnVideo message leads straight to processing instead of stopping at
    // the trim step.
    s.set("prefDoAllowMovieToBeEdited", false);
    const QString movie = s.makeMovie(QStringLiteral("B1_m001.mp4"));
    // A name that starts with a dot has no customer code in front, which is why the clip's
    // customer is expected to be "?".
    const QString nameless = s.makeMovie(QStringLiteral(".take.mp4"));
    const QString missing = s.dayFolder() + QStringLiteral("/NOPE_m001.mp4");
    // The folder is made here so that the last check can tell that it was removed, and not merely
    // never created.
    QDir().mkpath(SalesFixture::trimmedFolder());
    SalesStationModel &m = *s.model;
    m.start();
    LogCapture log;

    m.setShowSearchSheet(true);
    s.post(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), missing}});
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("PlayVideoFile: movie file not found [") + missing + u']'; }));
    EXPECT_TRUE(m.showSearchSheet()); // left as it was
    EXPECT_TRUE(log.messages(QStringLiteral("bus")).contains(QStringLiteral("PlayVideoFile: movie file not found [") +
                                                             missing + QStringLiteral("] — ignored")));

    // The same action in capitals, with a file that exists: action names are matched without
    // regard to case.
    s.post(QStringLiteral("PLAYVIDEOFILE"), {{QStringLiteral("moviepath"), movie}});
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("Movie received: B1_m001.mp4"); }));
    EXPECT_FALSE(m.showSearchSheet());
    EXPECT_EQ(m.clips().size(), 1);
    EXPECT_EQ(m.selectedClip()->customerID, QStringLiteral("B1"));

    s.post(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), nameless}});
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("Movie received: .take.mp4"); }));
    EXPECT_EQ(m.selectedClip()->customerID, QStringLiteral("?"));

    // This message brings no status to wait for. The unknown action posted right behind it does,
    // and the wait ends on that.
    s.post(QStringLiteral("SetCustomerID"), {{QStringLiteral("customerID"), QStringLiteral("C1")}});
    s.post(QStringLiteral("Fancy"));
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("Ignored unknown bus action [Fancy]"); }));
    // A known action without its movie is reported as unknown, with the missing key named in the
    // status.
    s.post(QStringLiteral("burnVideo"));
    ASSERT_TRUE(waitFor([&] {
        return m.statusText() == QStringLiteral("Ignored unknown bus action [burnVideo (missing movieFile)]");
    }));

    m.setShowSearchSheet(true);
    s.post(QStringLiteral("burnVideo"), {{QStringLiteral("movieFile"), missing}});
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("burnVideo: movie file not found [") + missing + u']'; }));
    // Unlike playvideofile, burnVideo closes the search sheet even when its file is not found.
    EXPECT_FALSE(m.showSearchSheet());

    s.post(QStringLiteral("burnVideo"), {{QStringLiteral("movieFile"), movie},
                                         {QStringLiteral("sourceItem"), QStringList{QStringLiteral("x")}}});
    // The start has to be seen first: before the purchase begins nothing is processing, so
    // purchased() would return true at once.
    ASSERT_TRUE(waitFor([&] { return m.isProcessing(); }));
    EXPECT_EQ(m.selectedClip()->url, movie);
    ASSERT_TRUE(s.purchased());
    EXPECT_EQ(m.statusText(), QStringLiteral("Processed (no delivery channels enabled): sold_B1_m001.mp4"));

    s.post(QStringLiteral("StopPlayingMovie"));
    ASSERT_TRUE(waitFor([&] { return m.clips().isEmpty(); }));
    EXPECT_TRUE(m.searchText().isEmpty());
    EXPECT_EQ(m.selectedClip(), std::nullopt);
    EXPECT_EQ(m.statusText(), SalesStationModel::kIdleStatus);
    EXPECT_FALSE(QFileInfo::exists(SalesFixture::trimmedFolder()));
}

TEST(SalesStationBus, WithTheCompanionInterfaceOffOnlyPlayAndStopPass)
{
    SalesBus s;
    s.set("prefInterfaceWithQuil", false);
    const QString movie = s.makeMovie(QStringLiteral("B2_m001.mp4"));
    SalesStationModel &m = *s.model;
    m.start();
    // The two messages to be ignored are posted before the one that passes. They come over the
    // same connection and so in order, which means that they have been dealt with once the movie's
    // status appears.
    s.post(QStringLiteral("burnVideo"), {{QStringLiteral("movieFile"), movie}});
    s.post(QStringLiteral("Fancy"));
    s.post(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), movie}});
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("Movie received: B2_m001.mp4"); }));
    EXPECT_FALSE(m.isProcessing());
    // The purchase would have written its result under this name, so its absence shows that none
    // ran unnoticed.
    EXPECT_FALSE(QFileInfo::exists(SalesFixture::recordingFolder() + QStringLiteral("/sold_B2_m001.mp4")));
}

TEST(SalesStationBus, MoviePathsOutsideTheMovieFoldersAreRefusedAsNotFound)
{
    SalesBus s;
    const QString outside = s.makeMovie(QStringLiteral("X1_m001.mp4"), s.root + QStringLiteral("/Elsewhere"));
    // The paths fail for different reasons: a real movie elsewhere, a link in the day's folder
    // that leads out of it, a folder with a movie's name, a file that is no movie, and a path that
    // begins in the day's folder but climbs out by "..".
    const QString link = s.dayFolder() + QStringLiteral("/X2_m001.mp4");
    QDir().mkpath(s.dayFolder());
    ASSERT_TRUE(QFile::link(outside, link));
    const QString folder = s.dayFolder() + QStringLiteral("/X3_m001.mp4");
    QDir().mkpath(folder);
    const QString notAMovie = s.dayFolder() + QStringLiteral("/X4_m001.txt");
    QFile(notAMovie).open(QIODevice::WriteOnly);
    const QString dotted = s.dayFolder() + QStringLiteral("/../../Elsewhere/X1_m001.mp4");
    const QString recorded = s.makeMovie(QStringLiteral("R1_m001.mov"), SalesFixture::recordingFolder());
    SalesStationModel &m = *s.model;
    m.start();
    LogCapture log;

    for (const QString &path : {outside, link, folder, notAMovie, dotted}) {
        SCOPED_TRACE(path.toStdString());
        s.post(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), path}});
        ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("PlayVideoFile: movie file not found [") + path + u']'; }));
        s.post(QStringLiteral("burnVideo"), {{QStringLiteral("movieFile"), path}});
        ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("burnVideo: movie file not found [") + path + u']'; }));
        // One line in the log for each of the two actions. The sender only learns "not found",
        // while the log says that the path was refused.
        EXPECT_EQ(log.messages(QStringLiteral("bus")).filter(QStringLiteral("Movie path refused [") + path).size(), 2);
    }
    EXPECT_EQ(m.selectedClip(), std::nullopt);
    EXPECT_FALSE(m.isProcessing());

    // The application's own Recording folder is one of the movie folders.
    s.post(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), recorded}});
    ASSERT_TRUE(waitFor([&] { return m.statusText() == QStringLiteral("Movie received: R1_m001.mov"); }));
}

TEST(ConfinedMoviePath, TakesOnlyRegularMovieFilesInsideTheRoots)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/day"));
    // The name begins with the same letters as "root", so a comparison of path beginnings that
    // ignores the separator would wrongly take E.mp4 as inside.
    QDir().mkpath(dir.filePath(QStringLiteral("rootless")));
    for (const char *name : {"root/day/A.mp4", "root/day/B.MOV", "root/day/C.m4v", "root/day/D.avi", "rootless/E.mp4"})
        QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    // The two links run in opposite directions. F lies inside but leads outside and is refused; G
    // lies outside but leads inside and is taken. What counts is where the real file is, not where
    // the link is.
    QFile::link(dir.filePath(QStringLiteral("rootless/E.mp4")), root + QStringLiteral("/day/F.mp4"));
    QFile::link(root + QStringLiteral("/day/A.mp4"), dir.filePath(QStringLiteral("rootless/G.mp4")));
    const struct {
        const char *path;
        bool ok;
    } cases[] = {
        {"root/day/A.mp4", true},      {"root/day/B.MOV", true},     {"root/day/C.m4v", true},
        {"root/day/D.avi", false},     {"rootless/E.mp4", false},    {"root/day/F.mp4", false},
        {"rootless/G.mp4", true},      {"root/day", false},          {"root/day/../../rootless/E.mp4", false},
        {"root/day/missing.mp4", false}, {"rootx/A.mp4", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The second root does not exist. It must neither match anything nor keep the first root
        // from being used.
        EXPECT_EQ(confinedMoviePath(dir.filePath(QLatin1String(c.path)), {root, dir.filePath(QStringLiteral("gone"))})
                      .has_value(),
                  c.ok);
    }
    // A relative path would depend on the current folder of the process, so it is refused before
    // any root is considered.
    EXPECT_EQ(confinedMoviePath(QStringLiteral("root/day/A.mp4"), {root}), std::nullopt); // relative
}
