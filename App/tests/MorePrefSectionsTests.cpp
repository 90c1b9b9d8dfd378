/*
 * Builds the settings form and its rows as real widgets and reads back their titles, paths, sizes
 * and expanded states. Each form test has a UserDefaults domain of its own, and that shared store
 * is what links two forms: a value set in it shows in both. The working-files tests put real files
 * in a temporary folder, show the row and wait for a size to arrive from the global thread pool. A
 * row has no size until it is shown, so show() has to come before the wait.
 */
#include "Settings/AppWorkingFilesRow.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/LocationRow.h"
#include "Settings/MorePrefSections.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// The new UUID in each name keeps values stored by one test or run out of the next, so a test can
// count on an empty store at its start.
QString freshDomain()
{
    return QStringLiteral("test.more.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void writeFile(const QString &path, qsizetype bytes)
{
    // QFile creates a file but not its folders, so the parents are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The local QFile flushes and closes as it goes out of scope, so the bytes are written before
    // the caller measures the folder.
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

TEST(MorePrefSections, SectionsInOrderWithTheFileBrowserLast)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    MorePrefSections form(defaults);
    QStringList keys;
    // findChildren follows the object tree, not the layout. That is why the positions on screen
    // get a check of their own further down.
    for (SettingsSection *section : form.findChildren<SettingsSection *>())
        keys << SettingsSection::expandedKey(section->storageKey());
    // Stored expanded states hang on these exact keys, so a changed section key would leave what a
    // user has saved unread.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("settingsSectionExpanded.Locations"),
                                 QStringLiteral("settingsSectionExpanded.Lead-In / Lead-Out"),
                                 QStringLiteral("settingsSectionExpanded.Processing Pipeline"),
                                 QStringLiteral("settingsSectionExpanded.Files")}));
    // Shown in that order, top to bottom.
    form.resize(500, 1600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Starting at -1 lets the first section sit at y 0 and still pass the greater-than check.
    int lastTop = -1;
    for (SettingsSection *section : form.findChildren<SettingsSection *>()) {
        // Mapped into the form's coordinates, because a plain y() is relative to the section's own
        // parent and could not be compared between sections.
        const int top = section->mapTo(&form, QPoint(0, 0)).y();
        EXPECT_GT(top, lastTop) << section->title().toStdString();
        lastTop = top;
    }
    auto *locations = form.findChild<SettingsSection *>(QStringLiteral("Locations"));
    EXPECT_NE(locations->findChild<AppWorkingFilesRow *>(), nullptr);
    auto *today = locations->findChild<LocationRow *>();
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->title(), QStringLiteral("Composed movies (today's daily folder)"));
    // Checked last, so it also covers whatever the sections and rows do while they are laid out
    // and shown.
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << "showing the form writes nothing";
}

TEST(MorePrefSections, RowsFollowAChangeMadeInAnotherWindowAndEachSectionKeepsItsOwnState)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    // Two forms on one UserDefaults object stand for two open windows.
    MorePrefSections camera(defaults);
    MorePrefSections settings(defaults);
    const QString key = QString::fromLatin1(AppPrefs::kMasterDvdFolderKey);
    // findChild returns one FolderPrefRow per form; the path checks below show that it is the row
    // bound to this key.
    auto masterRow = [&](MorePrefSections &form) { return form.findChild<FolderPrefRow *>(); };
    EXPECT_EQ(masterRow(camera)->path(), AppPrefs::defaultFolderPath(key));

    defaults.set(key, QStringLiteral("/srv/Master"));
    // No event loop runs between the set and these reads, so the new path has to be there as soon
    // as set() returns.
    EXPECT_EQ(masterRow(camera)->path(), QStringLiteral("/srv/Master"));
    EXPECT_EQ(masterRow(settings)->path(), QStringLiteral("/srv/Master"));

    // Sections start expanded, so a single toggle stores false. The other form has to follow from
    // the stored value, since nothing touches its section directly.
    camera.findChild<SettingsSection *>(QStringLiteral("Lead-In / Lead-Out"))->toggle();
    EXPECT_FALSE(settings.findChild<SettingsSection *>(QStringLiteral("Lead-In / Lead-Out"))->isExpanded());
    EXPECT_TRUE(settings.findChild<SettingsSection *>(QStringLiteral("Locations"))->isExpanded());
    EXPECT_EQ(defaults.value(QStringLiteral("settingsSectionExpanded.Lead-In / Lead-Out")), QVariant(false));
    // Locations is expanded with no value stored, so a missing value means expanded, and toggling
    // one section leaves this other key unwritten.
    EXPECT_FALSE(defaults.value(QStringLiteral("settingsSectionExpanded.Locations")).isValid());
}

TEST(MorePrefSections, ALocationRowShortensItsPathInTheMiddleAndRevealMakesTheFolder)
{
    QTemporaryDir temp;
    // Only temp.path() exists at this point; the folders below it are left out on purpose so that
    // the reveal step has something to make.
    const QString path = temp.path() + QStringLiteral("/a-rather-long-folder-name-for-the-day/of/2026-03-15/Movies");
    LocationRow row(QStringLiteral("Composed movies (today's daily folder)"), path);
    // Far too narrow for the whole path, which forces the label to shorten it.
    row.resize(220, 60);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    const QString shown = row.pathLabel()->text();
    EXPECT_NE(shown, path);
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    EXPECT_EQ(shown.front(), path.front()) << "the beginning stays";
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Movies"))) << "and so does the last folder";
    // The tooltip carries the full path, so nothing is lost to the shortening.
    EXPECT_EQ(row.pathLabel()->toolTip(), path);

    row.revealButton()->click();
    EXPECT_TRUE(QFileInfo(path).isDir()) << "missing folders are made first";
    // With room enough the label shows the whole path again, so the text must be worked out anew
    // from the full path and not from its shortened form.
    row.resize(2000, 60);
    EXPECT_EQ(row.pathLabel()->text(), path);
}

TEST(AppWorkingFilesRow, MeasuresOffTheMainThreadOncePerShowing)
{
    QTemporaryDir temp;
    writeFile(temp.path() + QStringLiteral("/Recording/take.mov"), 10000);
    writeFile(temp.path() + QStringLiteral("/Trimmed/.hidden"), 5000);
    // Taken from the same function the row is compared with, because the space files take on disk
    // depends on the file system and need not equal the 15000 bytes written.
    const qint64 expected = AppPrefs::allocatedSize(temp.path());
    ASSERT_GT(expected, 0);

    AppWorkingFilesRow row(nullptr, temp.path());
    EXPECT_EQ(row.sizeLabel()->text(), QStringLiteral("…")) << "until measured";
    EXPECT_FALSE(row.size());
    row.show();
    ASSERT_TRUE(waitFor([&] { return row.size().has_value(); }));
    EXPECT_EQ(*row.size(), expected);
    EXPECT_EQ(row.sizeLabel()->text(), AppWorkingFilesRow::sizeText(expected));

    // A new take while shown changes nothing until the row is shown again.
    writeFile(temp.path() + QStringLiteral("/Recording/second.mov"), 200000);
    // Gives anything already queued for the row a chance to run, so that an unwanted second
    // measurement has an opportunity to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(*row.size(), expected);
    row.hide();
    row.show();
    const qint64 grown = AppPrefs::allocatedSize(temp.path());
    // The row may still hold the old size at first, so the wait is for the new value and not
    // merely for some value.
    ASSERT_TRUE(waitFor([&] { return row.size() == grown; }));
}

TEST(AppWorkingFilesRow, ARowThatGoesAwayDropsItsMeasurement)
{
    QTemporaryDir temp;
    for (int i = 0; i < 20; ++i)
        writeFile(temp.path() + QStringLiteral("/Recording/%1/take.mov").arg(i), 10);
    const qint64 expected = AppPrefs::allocatedSize(temp.path());

    // Hold the pool so both walks are surely still waiting when the first row goes.
    QThreadPool &pool = *QThreadPool::globalInstance();
    // The global pool is shared by the whole process, so its limit is kept here and put back at
    // the end of the test.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    // It starts with no permits, so the task below blocks in acquire() and occupies the only
    // thread. The rows' walks then have to queue behind it.
    QSemaphore release;
    pool.start([&release] { release.acquire(); });
    auto gone = std::make_unique<AppWorkingFilesRow>(nullptr, temp.path());
    gone->show();
    AppWorkingFilesRow kept(nullptr, temp.path());
    kept.show();
    // A QPointer turns null when its label is destroyed, which lets the test check that without
    // touching freed memory.
    QPointer<QLabel> goneLabel = gone->sizeLabel();
    gone.reset();
    EXPECT_TRUE(goneLabel.isNull());
    EXPECT_FALSE(kept.size()) << "no walk ran yet";

    // This has to come before waitForDone(), which would otherwise wait forever for the blocked
    // task.
    release.release();
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    // Both walks are done; the gone row's result reaches nothing (under the
    // address sanitizer a write into the gone row fails here), the kept row's arrives.
    ASSERT_TRUE(waitFor([&] { return kept.size().has_value(); }));
    // Delivers what is still posted, so a late result meant for the destroyed row would surface
    // here and not after the test.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*kept.size(), expected);
    EXPECT_EQ(kept.sizeLabel()->text(), AppWorkingFilesRow::sizeText(expected));
}

TEST(AppWorkingFilesRow, SizeTextsAndTheDescriptionNameTheCacheFolder)
{
    EXPECT_EQ(AppWorkingFilesRow::sizeText(std::nullopt), QStringLiteral("…"));
    // The number format depends on the locale, so the expected text is built by QLocale too: SI
    // units with one decimal, 1.5 MB where the locale writes a point.
    EXPECT_EQ(AppWorkingFilesRow::sizeText(1500000), QLocale().formattedDataSize(1500000, 1, QLocale::DataSizeSIFormat));
    EXPECT_TRUE(AppWorkingFilesRow::description().contains(
        QStringLiteral("Imports: settings-import backups. ChapterCacheForAVFoundation: the built-in AVFoundation engine's")));
}
