/*
 * Checks the button that copies a companion program's folder, day folder format and day start into
 * this program's own settings. The fixture makes a fresh domain for each side and points our own
 * settings at the companion's. A test writes the companion's plist, waits for the button's
 * background refresh to end, presses the button and has an `AlertAnswer` choose the reply; then it
 * compares the alert's text, the stored settings and the log. Other tests cover the wording, the
 * header link's colours and icon cache, and the button's place in both station forms.
 */
#include "Settings/CameraSettingsSections.h"
#include "Settings/HeaderLinkButtonStyle.h"
#include "Settings/QuilSyncButton.h"
#include "Settings/SalesSettingsSections.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"
#include "Common/DayFolderSettings.h"
#include "AlertAnswer.h"

#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/KeyedArchiveBuilder.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Settings = QuilMorvanexSync::Settings;

namespace {

// Expected texts take the clock time from AppPrefs instead of spelling it out, so they don't
// depend on how it formats a time.
QString startText(int minutes)
{
    return AppPrefs::workingDayStartText(minutes);
}

// Our own settings in a fresh domain, and the companion's preferences in a
// fresh domain of its own that those settings name.
class SyncButton : public ::testing::Test {
protected:
    // Random names keep tests and repeated runs apart, so no settings left over from another run
    // are ever read.
    SyncButton()
        : companionDomain(QStringLiteral("test.syncbutton.") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , defaults(QStringLiteral("test.syncbutton.own.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                   UserDefaults::Access::ReadWrite, {})
    {
        // Has to be set before a test builds a button, because this entry is how the button finds
        // the companion's plist.
        defaults.set(QString::fromLatin1(QuilPrintToFileSets::CompanionDomains::kPhotoStationDomainKey), companionDomain);
        QDir().mkpath(StandardPaths::preferences());
    }
    ~SyncButton() override { QFile::remove(file()); }

    QString file() const { return StandardPaths::preferences() + u'/' + companionDomain + QStringLiteral(".plist"); }
    // Writes the plist with just these settings, so a later call in the same test takes the place
    // of the earlier companion.
    void writeCompanion(const QVariantMap &settings) const
    {
        PropertyList::writeFile(file(), settings, PropertyList::Format::Xml);
    }
    // A companion whose Main Images Folder is `root`, day folders `yyyyMMdd`, day starting at `minutes`.
    void writeCompanion(const QString &root, int minutes) const
    {
        KeyedArchiveBuilder folder;
        const QByteArray folderData = folder.data(folder.addObject(
            QStringLiteral("QUIL_SavedFolderPath"),
            {{QStringLiteral("self.URL"), folder.encode(QUrl::fromLocalFile(root))}, {QStringLiteral("self.enabled"), true}}));
        // Each archive needs a builder of its own, since the folder and the token list are stored
        // as two separate data values.
        KeyedArchiveBuilder tokens;
        // The day folder format isn't stored as a plain string: it sits in the dictionary of a
        // single token, inside an archived array.
        const QVariantMap date{{QStringLiteral("kind"), 0}, {QStringLiteral("format"), QStringLiteral("yyyyMMdd")}};
        const QVariantList items{tokens.addObject(QStringLiteral("QUIL_Token"), {{QStringLiteral("self.valuesDict"), tokens.encode(date)}})};
        const QByteArray tokenData
            = tokens.data(tokens.addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), items}}));
        // The day start is kept as a moment in UTC, of which the local time of day is what counts.
        // 420 becomes 07:00 local time on this date, and reading it in the same zone gives 420
        // again. `minutes` must lie from 0 to 1439, or the QTime would be invalid.
        const QDateTime midnight
            = QDateTime(QDate(2026, 1, 2), QTime(minutes / 60, minutes % 60), QTimeZone::systemTimeZone()).toUTC();
        writeCompanion({{QStringLiteral("prefSavedFolderMainImages"), folderData},
                        {QStringLiteral("savedTokensSittingFolder"), tokenData},
                        {QStringLiteral("prefDateWorkingMidnight"), midnight}});
    }
    // Stores the texts exactly as given, so a test can use a folder with `~` or a format with
    // spaces around it and see how the button reads them.
    void storeOwn(const QString &root, const QString &format, int minutes)
    {
        defaults.set(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), root);
        defaults.set(DayFolderSettings::dailyDateFormat.key(), format);
        defaults.set(DayFolderSettings::workingDayCutoffMinutes.key(), minutes);
    }
    // Presses the button and returns the alert it opened.
    QMessageBox *press(QuilSyncButton &button)
    {
        // click() does nothing on a disabled button, so the refresh must have ended and enabled it
        // first. The alert doesn't block: it is open when click() returns, and the test answers it
        // afterwards. The pointer is of use only until then.
        button.click();
        return button.alert();
    }

    QString companionDomain;
    UserDefaults defaults;
};

} // namespace

TEST(QuilSyncButton, ChangeLinesAndSummaries)
{
    // The day start here is 120, which is 2:00 and needs no warning, so a warning in a summary can
    // come from the new value only.
    const Settings current{QStringLiteral("/srv/Movies"), QStringLiteral("yyyyMMdd"), 120};
    const QString warning420 = QStringLiteral("QUIL starts the working day at ") + startText(420)
        + QStringLiteral(" — times before that count as the previous day. Check QUIL-Morvanex's setting if this isn't intended.");
    struct Case {
        const char *what;
        QString text;
        QString expected;
    };
    // The three lines keep their order, and each says either "old → new" or "(unchanged)". The
    // warning follows after a blank line and depends on the new start: 360, which is 6:00, gets
    // none, while 420, which is 7:00, gets one. `currentSummary` adds the same warning though it
    // compares nothing.
    const Case cases[] = {
        {"equal texts", QuilSyncButton::changeLine(QStringLiteral("Folder"), QStringLiteral("/a"), QStringLiteral("/a")),
         QStringLiteral("Folder: /a (unchanged)")},
        {"different texts", QuilSyncButton::changeLine(QStringLiteral("Day folder"), QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy-MM-dd")),
         QStringLiteral("Day folder: yyyyMMdd → yyyy-MM-dd")},
        {"only the format differs",
         QuilSyncButton::changeSummary(current, {QStringLiteral("/srv/Movies"), QStringLiteral("yyyy-MM-dd"), 120}),
         QStringLiteral("Folder: /srv/Movies (unchanged)\nDay folder: yyyyMMdd → yyyy-MM-dd\nDay starts: ") + startText(120)
             + QStringLiteral(" (unchanged)")},
        {"an unusual new start", QuilSyncButton::changeSummary(current, {QStringLiteral("/srv/Q"), QStringLiteral("yyyyMMdd"), 420}),
         QStringLiteral("Folder: /srv/Movies → /srv/Q\nDay folder: yyyyMMdd (unchanged)\nDay starts: ") + startText(120)
             + QStringLiteral(" → ") + startText(420) + QStringLiteral("\n\n") + warning420},
        {"6:00 is usual", QuilSyncButton::changeSummary(current, {QStringLiteral("/srv/Movies"), QStringLiteral("yyyyMMdd"), 360}),
         QStringLiteral("Folder: /srv/Movies (unchanged)\nDay folder: yyyyMMdd (unchanged)\nDay starts: ") + startText(120)
             + QStringLiteral(" → ") + startText(360)},
        {"summary", QuilSyncButton::currentSummary({QStringLiteral("/srv/Q"), QStringLiteral("yyyy-MM-dd"), 180}),
         QStringLiteral("Folder: /srv/Q\nDay folder: yyyy-MM-dd\nDay starts: ") + startText(180)},
        {"summary with an unusual start", QuilSyncButton::currentSummary({QStringLiteral("/srv/Q"), QStringLiteral("yyyyMMdd"), 420}),
         QStringLiteral("Folder: /srv/Q\nDay folder: yyyyMMdd\nDay starts: ") + startText(420) + QStringLiteral("\n\n") + warning420},
    };
    // The texts were already made while the table was being built; the loop only compares them.
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(QuilSyncButton, HeaderLinkColoursAndPressedOpacity)
{
    // Two clearly different colours, so that taking the wrong palette role can't pass by chance.
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::PlaceholderText, QColor(100, 100, 100));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 100, 250));
    // The last argument is the hover amount: 0 gives the placeholder colour and 1 the highlight.
    // rgb() leaves the alpha out, which is why the dimming of a disabled link is checked by itself
    // below.
    EXPECT_EQ(HeaderLinkButtonStyle::foreground(palette, true, 0).rgb(), QColor(100, 100, 100).rgb()) << "secondary";
    EXPECT_EQ(HeaderLinkButtonStyle::foreground(palette, true, 1).rgb(), QColor(0, 100, 250).rgb()) << "tint when hovered";
    const QColor disabled = HeaderLinkButtonStyle::foreground(palette, false, 1);
    EXPECT_EQ(disabled.rgb(), QColor(100, 100, 100).rgb()) << "a disabled link never takes the tint";
    EXPECT_LT(disabled.alphaF(), 1.0) << "and is dimmer than the secondary colour";
    EXPECT_EQ(HeaderLinkButtonStyle::opacity(true), 0.6);
    EXPECT_EQ(HeaderLinkButtonStyle::opacity(false), 1.0);
}

TEST_F(SyncButton, WithoutTheCompanionTheButtonIsDisabledAndIgnoresHover)
{
    SettingsSection section(defaults, QStringLiteral("Camera — Save Movies To"), QStringLiteral("Camera — Folders"));
    QuilSyncButton *button = QuilSyncButton::placeIn(&section, defaults);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    // The companion's settings are read on a worker, not while the window waits.
    EXPECT_TRUE(button->isRefreshing());
    ASSERT_TRUE(waitFor([&] { return !button->isRefreshing(); }));
    EXPECT_EQ(section.trailing(), button);
    EXPECT_EQ(button->text(), QStringLiteral("Sync from QUIL"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("QUIL-Morvanex's settings weren't found on this computer."));
    auto *style = button->findChild<HeaderLinkButtonStyle *>();
    ASSERT_NE(style, nullptr);
    // The event is sent by hand, so the result doesn't hang on where the pointer happens to be. A
    // disabled button must not start the hover.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_FALSE(style->isHovering());

    // Set up meanwhile: enabled when next looked at, and lights up under the pointer.
    writeCompanion({{QStringLiteral("other"), 1}});
    button->refreshAvailability();
    // The new look at the settings runs in the background as well, so until it has ended the
    // button may still show the old state.
    ASSERT_TRUE(waitFor([&] { return !button->isRefreshing(); }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QuilSyncButton::availableToolTip());
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(style->isHovering());
    // The amount is animated from 0 to 1, so the end value is there only after the fade, while
    // `isHovering` changes at once.
    ASSERT_TRUE(waitFor([&] { return style->hoverAmount() == 1.0; }));

    section.toggle();
    EXPECT_FALSE(button->isVisible()) << "shown only while the section is open";
}

TEST_F(SyncButton, AReadFailureOrSettingsInUseAreToldAndNothingChanges)
{
    LogCapture log;
    QuilSyncButton button(defaults);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    // Settings without a folder leave the button enabled. The lack is told when it is pressed, not
    // by disabling it.
    writeCompanion({{QStringLiteral("other"), 1}});
    button.refreshAvailability();
    ASSERT_TRUE(waitFor([&] { return !button.isRefreshing(); }));
    ASSERT_TRUE(button.isEnabled()) << "installed, only without a folder";
    {
        // Created before the press, so that it is ready when the alert opens, and kept in a block
        // of its own so that it is gone before the next alert needs another answer.
        AlertAnswer ok(QStringLiteral("OK"));
        QMessageBox *alert = press(button);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Can't sync from QUIL-Morvanex"));
        EXPECT_EQ(alert->text(), QStringLiteral("QUIL-Morvanex has no Main Images Folder set."));
        // Nothing is pending because there is nothing to confirm; the reason is held as the error
        // until the alert closes.
        EXPECT_FALSE(button.pending());
        // Waits for both, since the button may let go of the alert a little later than the answer
        // is given.
        ASSERT_TRUE(waitFor([&] { return ok.answered && !button.alert(); }));
        EXPECT_EQ(ok.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_FALSE(button.syncError()) << "closing the alert empties the error";
    }

    const QString root = QDir::tempPath() + QStringLiteral("/QuilSyncSame");
    // No refresh follows this write, and yet the alert must show these values, so the press can't
    // rely on what the last refresh found.
    writeCompanion(root, 180);
    storeOwn(root, QStringLiteral("  yyyyMMdd "), 180); // the format is compared as it is read: trimmed
    // Taken with the untrimmed format in it. If the button wrote the trimmed text back, the
    // comparison at the end would show it.
    const QVariantMap before = defaults.dictionaryRepresentation();
    {
        AlertAnswer ok(QStringLiteral("OK"));
        QMessageBox *alert = press(button);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Can't sync from QUIL-Morvanex"));
        EXPECT_EQ(alert->text(), QStringLiteral("QuilVideo already uses QUIL-Morvanex's settings:\nFolder: ") + root
                                     + QStringLiteral("\nDay folder: yyyyMMdd\nDay starts: ") + startText(180));
        ASSERT_TRUE(waitFor([&] { return ok.answered && !button.alert(); }));
    }
    EXPECT_EQ(defaults.dictionaryRepresentation(), before);
    // Refusing to sync is told in the alert alone; neither of the two tries leaves a line in this
    // log category.
    EXPECT_TRUE(log.messages(QStringLiteral("settings")).isEmpty());
}

TEST_F(SyncButton, UseTheseStoresTheThreeSettingsAndLogsAnUnusualStartFirst)
{
    LogCapture log;
    // The folder is stored with `~`, which tells the stored text and the expanded path apart in
    // the checks that follow.
    storeOwn(QStringLiteral("~/Movies"), QStringLiteral("yyyy-MM-dd"), 120);
    const QString root = QDir::tempPath() + QStringLiteral("/QuilSyncImages");
    writeCompanion(root, 420);
    QuilSyncButton button(defaults);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    ASSERT_TRUE(waitFor([&] { return !button.isRefreshing(); }));
    ASSERT_TRUE(button.isEnabled());

    {
        // Cancel comes first, to show that the change is pending only while the question is open
        // and that the old folder text survives it untouched.
        AlertAnswer cancel(QStringLiteral("Cancel"));
        QMessageBox *alert = press(button);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Use QUIL-Morvanex's settings?"));
        EXPECT_TRUE(button.pending());
        ASSERT_TRUE(waitFor([&] { return cancel.answered && !button.alert(); }));
        EXPECT_EQ(cancel.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Use These")}));
        EXPECT_FALSE(button.pending());
        EXPECT_EQ(defaults.stringValue(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey)), QStringLiteral("~/Movies"));
    }

    // The alert and the log name the old folder by its full path, although the setting itself
    // holds `~/Movies`.
    const QString oldRoot = StandardPaths::home() + QStringLiteral("/Movies");
    AlertAnswer use(QStringLiteral("Use These"));
    QMessageBox *alert = press(button);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QuilSyncButton::changeSummary({oldRoot, QStringLiteral("yyyy-MM-dd"), 120},
                                                           {root, QStringLiteral("yyyyMMdd"), 420}));
    // The settings are stored on the answer, not on the press, so they can be looked at only after
    // this wait.
    ASSERT_TRUE(waitFor([&] { return use.answered && !button.alert(); }));
    // The new values are stored in the form in which they were read from the companion: a full
    // path, the format out of the token and the start as a number of minutes.
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey)), root);
    EXPECT_EQ(defaults.stringValue(DayFolderSettings::dailyDateFormat.key()), QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(defaults.value(DayFolderSettings::workingDayCutoffMinutes.key()), QVariant(420));
    EXPECT_FALSE(button.pending());
    // The warning comes before the line with the changes. The list is compared whole and the
    // capture began before the cancelled try, so that try must have logged nothing here.
    EXPECT_EQ(log.messages(QStringLiteral("settings")),
              (QStringList{QStringLiteral("Synced an unusual day start: QUIL starts the working day at ") + startText(420)
                               + QStringLiteral(" — times before that count as the previous day."),
                           QStringLiteral("Synced from QUIL-Morvanex: folder ") + oldRoot + QStringLiteral(" → ") + root
                               + QStringLiteral(", day folder yyyy-MM-dd → yyyyMMdd, day starts ") + startText(120)
                               + QStringLiteral(" → ") + startText(420)}));
}

TEST_F(SyncButton, BothStationFormsShowItInTheHeaderOfTheirMoviesFolderSection)
{
    CameraSettingsSections camera(defaults);
    SalesSettingsSections sales(defaults, SalesSettingsSections::Part::all);
    // The title and the storage key are separate names: the sales section is found as "Sales —
    // Find Movies From" but stores under "Sales — Find Movies In". A change of title must leave
    // the key alone, or the section would lose what was stored under it.
    const std::tuple<QWidget *, const char *, const char *> cases[] = {
        {&camera, "Camera — Save Movies To", "Camera — Folders"},
        {&sales, "Sales — Find Movies From", "Sales — Find Movies In"},
    };
    for (const auto &[form, title, storageKey] : cases) {
        SCOPED_TRACE(title);
        // The dash in the titles is not Latin-1, so they have to be read as UTF-8 to match the
        // object names.
        auto *section = form->findChild<SettingsSection *>(QString::fromUtf8(title));
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->storageKey(), QString::fromUtf8(storageKey));
        // The cast gives null both for an empty header and for some other widget in it, so one
        // check covers both.
        EXPECT_NE(qobject_cast<QuilSyncButton *>(section->trailing()), nullptr);
        EXPECT_EQ(form->findChildren<QuilSyncButton *>().size(), 1);
    }
}

// Every step of every hover fade draws the icon in a new colour: the cache of
// tinted icons must stop growing.
TEST(HeaderLinkButtonStyle, HoverFadesKeepTheTintedIconsBounded)
{
    QPushButton button(QStringLiteral("Sync"));
    QPixmap icon(16, 16);
    icon.fill(Qt::black);
    button.setIcon(QIcon(icon));
    HeaderLinkButtonStyle *style = HeaderLinkButtonStyle::apply(&button);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The fade is looked up among the style's children so that the test can drive it by hand
    // instead of waiting for real time to pass.
    auto *fade = style->findChild<QVariantAnimation *>();
    ASSERT_NE(fade, nullptr);
    for (int fadeNumber = 0; fadeNumber < 6; ++fadeNumber) {
        // Even numbers fade in and odd ones fade out, so the six fades cover both directions three
        // times.
        QEvent hover(fadeNumber % 2 == 0 ? QEvent::HoverEnter : QEvent::HoverLeave);
        QCoreApplication::sendEvent(&button, &hover);
        // Paused, so that its time moves only through setCurrentTime below and the steps don't
        // depend on how fast the test runs.
        fade->pause();
        for (int ms = 0; ms <= fade->duration(); ms += 2) {
            // The shift is 0, 1 or 2 ms: fade 0 draws at 0, 2, 4 and so on, fade 1 at 1, 3, 5. A
            // time past the end is cut to the duration.
            fade->setCurrentTime(ms + fadeNumber % 3); // each fade passes through new amounts
            // repaint() draws at once. With update() many steps could merge into one paint, and
            // most colours would never reach the cache.
            button.repaint();
        }
    }
    // Guards the check that follows, which an empty cache would also pass if the icon were never
    // tinted.
    EXPECT_GT(style->tintedIconCount(), 0);
    EXPECT_LE(style->tintedIconCount(), HeaderLinkButtonStyle::kMaxTintedIcons);
}
