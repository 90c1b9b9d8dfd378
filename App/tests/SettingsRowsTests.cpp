/*
 * Drives the settings widgets through real user defaults stores and checks both what gets stored
 * and what is drawn. Each test that needs a store opens one under a random domain, builds one or
 * two widgets on it and acts on one of them. Where two widgets share a store, the second is never
 * told directly about a change, so its new state shows that the stored key carries it across. The
 * date, path and help text rules are tested as static functions with their inputs passed in, which
 * keeps them independent of the clock.
 */
#include "Settings/FolderPathLabel.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/MainImagesFolderRows.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// A new UUID per call gives every store its own domain, so the checks for an empty store or a
// missing key can't be upset by an earlier test or run.
QString freshDomain()
{
    return QStringLiteral("test.rows.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The year is fixed at 2026 and the time is local, so a moment early on 1 January belongs to a
// working day in 2025.
QDateTime localAt(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}

} // namespace

TEST(SettingsSection, StoresItsOpenStateUnderTheTitleOrTheGivenKey)
{
    // The columns are title, storage key and the full defaults key expected. An empty storage key
    // falls back to the title, while a given one replaces it: "Camera — Save Movies To" is stored
    // under "Camera — Folders".
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"About", "", "settingsSectionExpanded.About"},
        {"Camera — Save Movies To", "Camera — Folders", "settingsSectionExpanded.Camera — Folders"},
        {"Sales — Find Movies From", "Sales — Find Movies In", "settingsSectionExpanded.Sales — Find Movies In"},
        {"Appearance, Menu Bar & Dock", "", "settingsSectionExpanded.Appearance, Menu Bar & Dock"},
    };
    for (const auto &[title, storage, stored] : cases) {
        SCOPED_TRACE(title);
        UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
        SettingsSection section(defaults, QString::fromUtf8(title), QString::fromUtf8(storage));
        EXPECT_TRUE(section.isExpanded()) << "open while nothing is stored";
        // Building a section must not write its default; the first toggle does the first write.
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
        section.toggle();
        EXPECT_EQ(defaults.value(QString::fromUtf8(stored)), QVariant(false));
        // The section is never shown here, so isVisible() would be false whatever its state.
        // isHidden() tells whether the body itself was hidden.
        EXPECT_TRUE(section.body()->isHidden());
    }
}

TEST(SettingsSection, SectionsOfOneKeyShareTheStateAndATapOnTheEmptyTitleAreaToggles)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    SettingsSection camera(defaults, QStringLiteral("Diagnostics"));
    // Same title, no storage key and the same store, so both sections read and write one key.
    SettingsSection sales(defaults, QStringLiteral("Diagnostics"));
    auto *trailing = new QLabel(QStringLiteral("Sync"));
    camera.setTrailing(trailing);
    camera.resize(400, 200);
    camera.show();
    sales.show();
    // The click position comes from the row's real size, and isVisible() needs shown parents, so
    // the window has to be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&camera));
    EXPECT_TRUE(trailing->isVisible());

    QWidget *row = camera.titleRow();
    // Aims 5 pixels inside the right edge at mid height, away from the title at the left, to prove
    // that the whole row takes the click.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
    EXPECT_FALSE(camera.isExpanded());
    EXPECT_FALSE(trailing->isVisible()) << "the trailing view shows only while open";
    EXPECT_TRUE(sales.body()->isHidden()) << "closing one closes the other";
    // The reverse direction: opening the second section brings back the first one's body and its
    // trailing view.
    sales.toggle();
    EXPECT_TRUE(camera.body()->isVisible());
    EXPECT_TRUE(trailing->isVisible());
}

TEST(FolderPathLabel, DrawsAMissingPathInRedAndElidesAgainWhenResized)
{
    // What the label draws, not only its palette: the caption style it wears
    // draws with another colour role than the one that turns red.
    const auto hasRedText = [](QWidget &label) {
        // The grabbed image may have more pixels than the widget has units on a scaled display, so
        // the loops run over the image's own size.
        const QImage drawn = label.grab().toImage();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Red must be strong while green and blue stay low: (200, 40, 40) counts, but a
                // grey such as (160, 160, 160) does not, so ordinary text isn't taken for red.
                if (pixel.red() > 150 && pixel.green() < 100 && pixel.blue() < 100)
                    return true;
            }
        return false;
    };
    const QString path = QStringLiteral("/a/rather/long/path/to/the/folder/with/the/movies/of/the/day");
    FolderPathLabel label;
    label.resize(600, 24);
    label.show(); // a hidden widget is told of its size only when shown
    // The second argument says that the path is missing; the label does not look at the disk for
    // it, as the same path is drawn both ways here.
    label.showPath(path, true);
    EXPECT_TRUE(hasRedText(label));
    EXPECT_EQ(label.text(), path);
    label.showPath(path, false);
    EXPECT_FALSE(hasRedText(label));

    label.resize(120, 24);
    EXPECT_NE(label.text(), path);
    EXPECT_TRUE(label.text().contains(QChar(0x2026))) << "elided in the middle";
    EXPECT_EQ(label.toolTip(), path);
    // Widening has to bring the full text back, so the label must elide from the path it was given
    // and not from its already shortened text.
    label.resize(600, 24);
    EXPECT_EQ(label.text(), path);
}

TEST(FolderPrefRow, ShowsWhetherAnythingIsAtThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a file"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    const QString home = StandardPaths::home();
    // The flag is the expected missing state. A plain file counts as present, since the row asks
    // whether anything exists there, not whether it is a folder. The result for "~" is computed
    // because the home folder may not exist on the test machine.
    const std::tuple<QString, bool> cases[] = {
        {dir.path(), false},
        {file, false},
        {dir.filePath(QStringLiteral("missing")), true},
        {QStringLiteral("~"), !QFileInfo::exists(home)},
        {QStringLiteral("~/no-such-folder-") + QUuid::createUuid().toString(QUuid::WithoutBraces), true},
    };
    for (const auto &[stored, missing] : cases) {
        SCOPED_TRACE(stored.toStdString());
        UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
        defaults.set(QStringLiteral("prefForWebUploadFolder"), stored);
        FolderPrefRow row(defaults, QStringLiteral("Web Upload"), QStringLiteral("prefForWebUploadFolder"));
        row.resize(2000, 60);
        EXPECT_EQ(row.shownAsMissing(), missing);
        // The tilde is expanded for the existence check but stays as typed in what the user sees.
        EXPECT_EQ(row.pathLabel()->toolTip(), stored) << "the stored text is shown as it is";
    }
    // Only a tilde at the start stands for home; one further inside a path, as in "/a/~b", is an
    // ordinary character.
    EXPECT_EQ(FolderPrefRow::expandedPath(QStringLiteral("~/Movies")), home + QStringLiteral("/Movies"));
    EXPECT_EQ(FolderPrefRow::expandedPath(QStringLiteral("/a/~b")), QStringLiteral("/a/~b"));
}

TEST(FolderPrefRow, ANewInstallShowsTheDefaultAndRowsOfOneKeyFollowEachOther)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    const QString key = QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey);
    FolderPrefRow first(defaults, QStringLiteral("Main Images Folder"), key);
    FolderPrefRow second(defaults, QStringLiteral("Main Images Folder"), key);
    EXPECT_EQ(first.path(), AppPrefs::defaultFolderPath(key));

    // change() returns while the chooser is open, which lets the test answer it through chooser().
    first.change();
    ASSERT_NE(first.chooser(), nullptr);
    first.chooser()->reject();
    // Writing the shown default on cancel would turn it into an explicit choice of the user.
    EXPECT_FALSE(defaults.value(key).isValid()) << "a cancelled chooser leaves a missing key missing";

    QTemporaryDir dir;
    first.change();
    ASSERT_NE(first.chooser(), nullptr);
    // Emitting the signal stands in for the user picking a folder, without driving the dialog's
    // own controls.
    Q_EMIT first.chooser()->fileSelected(dir.path());
    EXPECT_EQ(defaults.stringValue(key), dir.path());
    EXPECT_EQ(second.pathLabel()->toolTip(), dir.path());
    EXPECT_FALSE(second.shownAsMissing());
}

TEST(MainImagesFolderRows, TodayFolderPreviewFollowsTheWorkingDayAndPattern)
{
    const QString home = StandardPaths::home();
    struct Case {
        const char *root;
        const char *pattern;
        int cutoff;
        QDateTime now;
        QString expected;
    };
    // The cutoff is in minutes after midnight and the boundary belongs to the new day. With 120,
    // 01:30 is minute 90 and still gives 14 March, while 02:00 is minute 120 and gives 15 March. A
    // cutoff of 0 makes the day start at midnight, and 01:00 on 1 January goes back across the
    // year to 31.Dec.25.
    const Case cases[] = {
        {"/srv/Movies", "yyyyMMdd", 120, localAt(3, 15, 1, 30), QStringLiteral("→ /srv/Movies/20260314 (today)")},
        {"/srv/Movies", "yyyyMMdd", 120, localAt(3, 15, 2, 0), QStringLiteral("→ /srv/Movies/20260315 (today)")},
        {"/srv/Movies", "yyyy-MM-dd", 0, localAt(3, 15, 0, 0), QStringLiteral("→ /srv/Movies/2026-03-15 (today)")},
        {"/srv/Movies", "dd.MMM.yy", 120, localAt(1, 1, 1, 0), QStringLiteral("→ /srv/Movies/31.Dec.25 (today)")},
        {"~/Movies", "yyyyMMdd", 120, localAt(3, 15, 12, 0), QStringLiteral("→ ") + home + QStringLiteral("/Movies/20260315 (today)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(MainImagesFolderRows::todayFolderPreview(QString::fromUtf8(c.root), QString::fromUtf8(c.pattern),
                                                           c.cutoff, c.now),
                  c.expected);
    }
}

TEST(MainImagesFolderRows, WarningFromJustAfterSixAndTheRoleTexts)
{
    // 360 minutes is 06:00 and still passes without a warning; 361, one minute later, is the first
    // value to warn.
    EXPECT_FALSE(MainImagesFolderRows::workingDayStartWarning(QStringLiteral("The working day"), 360));
    EXPECT_EQ(MainImagesFolderRows::workingDayStartWarning(QStringLiteral("The working day"), 361),
              QStringLiteral("The working day starts the working day at ") + AppPrefs::workingDayStartText(361)
                  + QStringLiteral(" — times before that count as the previous day."));
    // 7 × 60 + 45 = 465.
    EXPECT_EQ(MainImagesFolderRows::minutesOf(QTime(7, 45)), 465);

    const QString start = AppPrefs::workingDayStartText(120);
    EXPECT_TRUE(MainImagesFolderRows::helpText(MainImagesFolderRows::Role::save, QStringLiteral("20260315"), 120)
                    .startsWith(QStringLiteral("Finished movies and their thumbnails are saved here, in today's day "
                                               "folder (20260315).")));
    EXPECT_TRUE(MainImagesFolderRows::helpText(MainImagesFolderRows::Role::find, QStringLiteral("x"), 120)
                    .endsWith(QStringLiteral("A time before ") + start + QStringLiteral(" still counts as the day before.")));
}

// A long root is shortened in the middle: the day folder's own name and
// "(today)" stay in sight, the whole path is in the tooltip.
TEST(MainImagesFolderRows, ALongRootIsShortenedInTheMiddle)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    // Twelve repeats of 26 characters make the root over 300 characters long, far more than a 420
    // pixel row can show.
    const QString root = QStringLiteral("/srv/") + QStringLiteral("a-rather-long-folder-name/").repeated(12) +
                         QStringLiteral("Originals");
    defaults.set(QStringLiteral("prefOriginalVideosFolder"), root);
    MainImagesFolderRows rows(defaults, MainImagesFolderRows::Role::save);
    rows.resize(420, rows.sizeHint().height());
    rows.show();
    // The text is elided to the width the layout gives the preview, so wait until that width is
    // plausible before reading the text.
    ASSERT_TRUE(test::waitFor([&] { return rows.preview()->width() > 40 && rows.preview()->width() < 420; }));
    // No pattern or cutoff is stored, so the expected name uses the defaults the rows fall back
    // to, yyyyMMdd and 120.
    const QString today = MainImagesFolderRows::dayFolderNameAt(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd"), 120);
    const QString shown = rows.preview()->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(today + QStringLiteral(" (today)"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("→ /srv/"))) << shown.toStdString();
    EXPECT_EQ(rows.preview()->toolTip(), QStringLiteral("→ ") + root + u'/' + today + QStringLiteral(" (today)"));
}

TEST(MainImagesFolderRows, EditsAreStoredAtOnceAndEveryViewFollows)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    MainImagesFolderRows save(defaults, MainImagesFolderRows::Role::save);
    MainImagesFolderRows find(defaults, MainImagesFolderRows::Role::find);
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << "showing the rows stores nothing";
    EXPECT_TRUE(save.warning()->isHidden());

    auto *pattern = save.findChild<QLineEdit *>(QStringLiteral("prefDailyDateFormat"));
    ASSERT_NE(pattern, nullptr);
    pattern->setText(QString());
    // QLineEdit sends textEdited for typing but not for setText(), so the test emits it to act as
    // the user.
    Q_EMIT pattern->textEdited(QString());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefDailyDateFormat")), QString()) << "stored as typed";
    const QString today = MainImagesFolderRows::dayFolderNameAt(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd"), 120);
    EXPECT_TRUE(find.preview()->toolTip().contains(today)) << "an empty pattern names the folder with yyyyMMdd";

    // Unlike the line edit, the time edit signals a change made from code too, so no extra emit is
    // needed. 07:45 is minute 465, past the 360 limit, which also brings up the warning in the
    // other view.
    save.startPicker()->setTime(QTime(7, 45));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("prefWorkingDayCutoffMinutes")), 465);
    EXPECT_EQ(find.startPicker()->time(), QTime(7, 45));
    EXPECT_FALSE(find.warning()->isHidden());
    // Both views now hold the same pattern and start time, so the difference in the help comes
    // from their roles.
    EXPECT_NE(save.help()->text(), find.help()->text());
}
