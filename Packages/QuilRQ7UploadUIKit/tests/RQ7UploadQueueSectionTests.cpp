/*
 * Drives the upload queue section, its forUploads list and the list's model against a real station
 * working in temporary folders. A fixture puts files in the two folders and waits for the station
 * to list or scan them, then the tests press the section's own buttons and read its labels,
 * selections and the files on disk. Time comes from a manual clock, so listings and rescans move
 * on when a test advances it or asks for them. The order is put files, build the section, wait for
 * the listing or scan, then check; counts read before that wait may describe a folder not yet
 * read.
 */
#include "QuilRQ7UploadUIKit/RQ7ForUploadsList.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsModel.h"
#include "QuilRQ7UploadUIKit/RQ7PillMenu.h"
#include "QuilRQ7UploadUIKit/RQ7UploadQueueSection.h"
#include "StationFixture.h"

#include <QuilRQ7Upload/DoneUploadsModel.h>
#include <QuilRQ7Upload/RQ7DoneIndex.h>
#include <QuilRQ7Upload/RQ7ItemProgress.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilUIKit/PillTabs.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// Folder paths are read from the queue's current configuration at each call, so they stay right
// after a test replaces the station.
struct QueueFixture : StationFixture {
    QString forUpload() const { return station->queue().config().forUploadFolder.toLocalFile(); }
    QString done() const { return station->queue().config().doneFolder.toLocalFile(); }
    // Creates the folder first, then gives each name 100 bytes of filler. The contents are no real
    // pictures, so tests using this can check names, counts and moves but not thumbnails.
    void put(const QString &folder, const QStringList &names)
    {
        QDir().mkpath(folder);
        for (const QString &name : names)
            writeFile(folder + QLatin1Char('/') + name, QByteArray(100, 'x'));
    }
    // Waits until the queue holds exactly this many rows, one per file: a movie and its thumbnail
    // make two here, though the list shows them as one. Each failed poll moves the clock half a
    // second, so time the test had fixed earlier has moved on afterwards.
    bool listed(int rows)
    {
        // Listings are spaced on the manual clock: move it on until the files show.
        station->queue().requestRelist();
        return waitFor([&] {
            if (station->queue().rows().size() == rows)
                return true;
            clock.advance(std::chrono::milliseconds(500));
            return false;
        });
    }
    bool scanned()
    {
        // Rescans are spaced on the manual clock, and a request made during a
        // scan loses its force: ask once none runs, and wait for that scan.
        if (!waitFor([&] { return !station->done().isScanning(); }))
            return false;
        // The count is taken before asking, so a scan that had already finished cannot pass for
        // the requested one. Both conditions are needed: a higher count says that a new scan was
        // counted, and no running scan says that the entries have settled.
        const int before = station->done().scanCount();
        station->reloadDoneList(true);
        return waitFor([&] { return station->done().scanCount() > before && !station->done().isScanning(); });
    }
};

// Joins the titles into one string, so a single comparison covers their wording, their counts and
// their order.
QString tabTitles(const RQ7UploadQueueSection &section)
{
    QStringList titles;
    for (const PillTab &tab : section.tabs()->tabs())
        titles.append(tab.title);
    return titles.join(QLatin1Char('|'));
}

// A missing child is recorded as a failure with its name, and null is returned. The fatal ASSERT
// macros cannot be used here, as they return without a value from the function they stand in.
template<typename T>
T *child(const QWidget &root, const char *name)
{
    auto *found = root.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Follows one selection through the whole life of select mode: choose two entries, cancel the
// removal, confirm it, and leave the tab. The five later checks on files and labels depend on the
// steps before them, so the order matters.
TEST(RQ7UploadQueueSection, ShowsBothFoldersAndRunsSelectModeThroughTheStation)
{
    // The default locale is shared by the whole process and decides how labels are worded and
    // numbers grouped; the last line of the test sets it back to C.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QueueFixture f;
    f.clock.setNow(QDateTime::currentDateTime()); // "today" is the files' day
    f.put(f.forUpload(), {"A_1.mp4", "A_1.mp4.jpg", "P_1.jpg"});
    f.put(f.done(), {"D_1.mp4", "D_1.mp4.jpg", "B_1.jpg"});
    // The test home has no Trash on its file system.
    f.station->setRemoveDoneFile([](const QString &path) { QFile::remove(path); });
    RQ7UploadQueueSection section(*f.station, f.clock);
    section.resize(640, 480);
    section.show();
    ASSERT_TRUE(f.listed(3));
    ASSERT_TRUE(f.scanned());
    // Three files give a count of two in each tab, because a movie and the picture named after it
    // are one entry: A_1.mp4 with A_1.mp4.jpg, and P_1.jpg. The summary below still counts the
    // three files.
    EXPECT_EQ(tabTitles(section), QStringLiteral("forUploads (2)|doneUploads (2)"));
    auto *forUploads = section.forUploadsList();
    EXPECT_TRUE(forUploads->isVisible());
    EXPECT_EQ(forUploads->model().rowCount(), 2); // no headers while nothing is sent or flagged
    EXPECT_EQ(child<QLabel>(*forUploads, "forUploadsSummary")->text(), QStringLiteral("1 photo \u00b7 1 movie \u00b7 3 files"));
    EXPECT_FALSE(forUploads->model().isCountingDown());

    section.setListTab(QStringLiteral("doneUploads"));
    // The choice must reach both the tab control and the stored setting, which is what a section
    // built later starts from.
    EXPECT_EQ(section.tabs()->selection().toString(), QStringLiteral("doneUploads"));
    EXPECT_EQ(f.defaults.value(QStringLiteral("uiRQ7UploadListTab")).toString(), QStringLiteral("doneUploads"));
    EXPECT_FALSE(forUploads->isVisible());
    EXPECT_EQ(child<QLabel>(section, "doneCounts")->text(), QStringLiteral("2 today \u00b7 2 in folder"));
    EXPECT_EQ(child<QLabel>(section, "doneBreakdown")->text(),
              QStringLiteral("1 photo \u00b7 1 movie \u00b7 3 files \u00b7 2 customers"));

    auto *selectMode = child<QPushButton>(section, "selectMode");
    selectMode->click();
    EXPECT_TRUE(section.isSelecting());
    EXPECT_EQ(selectMode->text(), QStringLiteral("Done"));
    // One button serves both directions: with both entries chosen it offers to deselect them. The
    // number in the action buttons counts entries, so D_1.mp4 and its thumbnail add one.
    child<QPushButton>(section, "selectAll")->click();
    EXPECT_EQ(section.selection().size(), 2);
    EXPECT_EQ(child<QPushButton>(section, "selectAll")->text(), QStringLiteral("Deselect All"));
    EXPECT_EQ(child<QPushButton>(section, "uploadAgain")->text(), QStringLiteral("Upload Again (2)"));

    // Cancelling the confirmation changes nothing; confirming moves both to the Trash.
    auto *trash = child<QPushButton>(section, "moveToTrash");
    EXPECT_EQ(trash->text(), QStringLiteral("Move to Trash (2)\u2026"));
    trash->click();
    // Nothing is removed by the click itself. The entries are parked in the pending removal until
    // the message box is answered, which is why cancelling can drop them and keep the selection of
    // two.
    ASSERT_NE(section.confirmation(), nullptr);
    EXPECT_EQ(section.confirmation()->text(), QStringLiteral("Move 2 items to the Trash?"));
    EXPECT_EQ(section.pendingRemoval()->size(), 2);
    child<QAbstractButton>(*section.confirmation(), "cancel")->click();
    EXPECT_FALSE(section.pendingRemoval());
    EXPECT_EQ(section.selection().size(), 2);
    trash->click();
    child<QAbstractButton>(*section.confirmation(), "confirm")->click();
    // The selection empties on confirming, before the files are gone. Removal goes on in the
    // station, so the test waits for its progress to disappear and then for a fresh scan before it
    // looks at the entries.
    EXPECT_TRUE(section.selection().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !f.station->removeProgress(); }));
    ASSERT_TRUE(f.scanned());
    EXPECT_TRUE(f.station->done().entries().isEmpty());
    EXPECT_FALSE(QFile::exists(f.done() + QStringLiteral("/B_1.jpg")));
    EXPECT_TRUE(section.isSelecting()); // select mode outlives the operation
    EXPECT_TRUE(child<QLabel>(section, "doneUploadsEmpty")->isVisible());

    // Leaving the tab ends select mode.
    section.setListTab(QStringLiteral("forUploads"));
    EXPECT_FALSE(section.isSelecting());
    EXPECT_TRUE(forUploads->isVisible());
    QLocale::setDefault(QLocale::c());
}

// Sorted, so comparisons do not depend on the order in which the section shows its entries.
QStringList fileNames(const QList<DoneUploadEntry> &entries)
{
    QStringList names;
    for (const DoneUploadEntry &entry : entries)
        names << entry.fileName;
    names.sort();
    return names;
}

TEST(RQ7UploadQueueSection, AHostWithADoneIndexShowsAccountsAndChoosesOne)
{
    QueueFixture f;
    f.put(f.done(), {"S_1.jpg", "T_1.jpg", "U_1.jpg"});
    // A fixed UTC time keeps the records the same wherever and whenever the test runs. U_1.jpg is
    // left without a record on purpose: it stands for a file whose account is unknown.
    const QDateTime at = QDateTime(QDate(2026, 1, 14), QTime(9, 0), Qt::UTC);
    QMap<QString, RQ7DoneRecord> records;
    records.insert(QStringLiteral("S_1.jpg"), {QStringLiteral("rq7"), QStringLiteral("shop12"), QStringLiteral("3"), at});
    records.insert(QStringLiteral("T_1.jpg"), {QStringLiteral("rq7"), QStringLiteral("shop9"), QStringLiteral("3"), at});
    const QString indexPath = f.root.filePath(QStringLiteral("done.json"));
    writeFile(indexPath, RQ7DoneIndex::encode(records));
    // The old station must go before the new one is built. Assigning straight over it would
    // construct the second while the first still worked on the same folders and settings.
    f.station.reset();
    RQ7UploadStation::Options stationOptions;
    stationOptions.clock = &f.clock;
    f.station = std::make_unique<RQ7UploadStation>(f.prefs, QStringLiteral("rq7"),
                                                   std::make_unique<RQ7DoneIndex>(indexPath, f.clock), false,
                                                   [](RQ7UploadLogLevel, const QString &) {}, stationOptions);
    // Stored before the section is built, so the section opens on doneUploads and the account menu
    // is visible without a tab change.
    f.defaults.set(QStringLiteral("uiRQ7UploadListTab"), QStringLiteral("doneUploads"));

    RQ7UploadQueueSection::Options options;
    options.showsAccount = true;
    options.accountSelection = QString();
    RQ7UploadQueueSection section(*f.station, options, f.clock);
    QSignalSpy chosen(&section, &RQ7UploadQueueSection::accountSelectionChanged);
    section.resize(640, 480);
    section.show();
    ASSERT_TRUE(f.scanned());
    EXPECT_EQ(section.title(), QStringLiteral("Queue"));
    RQ7PillMenu *menu = section.accountMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->text(), QStringLiteral("All accounts"));
    // The list joins the station's own account, which no record mentions, with the two accounts
    // found in the index. The order is that of text, not of numbers, so shop12 comes before shop9.
    EXPECT_EQ(menu->options(), (QStringList{QStringLiteral("factory / LOC00001"), QStringLiteral("shop12 / 3"),
                                            QStringLiteral("shop9 / 3")}));
    EXPECT_EQ(fileNames(section.visibleEntries()), (QStringList{"S_1.jpg", "T_1.jpg", "U_1.jpg"}));
    // Searches what the first section shows at the moment of the call, so the result depends on
    // the account chosen then. A name that is not shown gives an empty entry.
    const auto entryNamed = [&](const char *name) {
        for (const DoneUploadEntry &entry : section.visibleEntries()) {
            if (entry.fileName == QLatin1String(name))
                return entry;
        }
        return DoneUploadEntry{};
    };
    EXPECT_EQ(section.accountLabelOf(entryNamed("S_1.jpg")), QStringLiteral("shop12 / 3"));
    EXPECT_EQ(section.accountLabelOf(entryNamed("U_1.jpg")), std::nullopt);

    // The user picks an account in the menu: its files and the unrecorded one stay.
    QList<QAction *> actions = menu->menu()->actions();
    // Four actions are the entry for all accounts plus the three options, so the action at index 2
    // is the second option, shop12 / 3.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions.first()->text(), QStringLiteral("All accounts"));
    EXPECT_TRUE(actions.first()->isChecked());
    actions.at(2)->trigger();
    EXPECT_EQ(section.accountSelection(), QStringLiteral("shop12 / 3"));
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(menu->text(), QStringLiteral("shop12 / 3"));
    EXPECT_TRUE(actions.at(2)->isChecked());
    EXPECT_EQ(fileNames(section.visibleEntries()), (QStringList{"S_1.jpg", "U_1.jpg"}));

    // Chosen rows are selected for assistive technology too.
    section.setSelecting(true);
    section.toggle(QStringLiteral("S_1.jpg"));
    auto *view = section.findChild<QListView *>(QStringLiteral("doneUploadsView"));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(list);
    // The choice of shop12 / 3 is still in force, which leaves S_1.jpg and U_1.jpg as the two
    // children. The loop tells them apart by accessible name, so it does not rely on which row
    // comes first.
    ASSERT_EQ(list->childCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface *cell = list->child(row);
        ASSERT_TRUE(cell);
        SCOPED_TRACE(cell->text(QAccessible::Name).toStdString());
        EXPECT_EQ(bool(cell->state().selected), cell->text(QAccessible::Name).startsWith(QStringLiteral("S_1")));
    }
    section.setSelecting(false);
    // Leaving select mode must clear the state that assistive technology reads too, not just what
    // is painted.
    EXPECT_FALSE(list->child(0)->state().selected);
    EXPECT_FALSE(list->child(1)->state().selected);

    // The first entry is all accounts again.
    actions.first()->trigger();
    EXPECT_EQ(section.accountSelection(), QString());
    EXPECT_EQ(menu->text(), QStringLiteral("All accounts"));
    EXPECT_EQ(section.visibleEntries().size(), 3);
    // The host's own choice shows in the menu too; the menu hides off the doneUploads tab.
    section.setAccountSelection(QStringLiteral("shop9 / 3"));
    EXPECT_EQ(menu->text(), QStringLiteral("shop9 / 3"));
    EXPECT_EQ(fileNames(section.visibleEntries()), (QStringList{"T_1.jpg", "U_1.jpg"}));
    // Three changes so far: shop12 / 3 and all accounts through the menu, then shop9 / 3 through
    // the setter. The signal therefore also fires when the host itself makes the choice.
    EXPECT_EQ(chosen.size(), 3);
    section.setAccountSelection(QString());
    section.setListTab(QStringLiteral("forUploads"));
    EXPECT_FALSE(menu->isVisible());

    // A host with a fixed account and no title.
    RQ7UploadQueueSection::Options fixed;
    // A filter set by the host narrows the entries much as a menu choice does: the file recorded
    // for shop9 / 3 stays and so does the unrecorded one. With no account display asked for, there
    // is neither a menu nor a label on the rows.
    fixed.accountFilter = QStringLiteral("shop9 / 3");
    fixed.showsTitle = false;
    RQ7UploadQueueSection other(*f.station, fixed, f.clock);
    EXPECT_TRUE(other.title().isEmpty());
    EXPECT_EQ(other.accountMenu(), nullptr);
    EXPECT_EQ(fileNames(other.visibleEntries()), (QStringList{"T_1.jpg", "U_1.jpg"}));
    EXPECT_EQ(other.accountLabelOf(entryNamed("T_1.jpg")), std::nullopt);
}

// A plain-coloured JPEG of `side` pixels, written beside the folder and moved
// into place, as a copy replacing a waiting file arrives. Not as a ".part"
// inside it: the station's start-up sweep removes those as a dead import's.
void placePicture(const QString &path, int side, Qt::GlobalColor colour, const QDateTime &modified)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    const QFileInfo target(path);
    // For P_1.jpg this is ../.P_1.jpg.new. That ending names no image format, so the save below
    // has to be told it writes a JPEG.
    const QString temporary = target.dir().filePath(QStringLiteral("../.") + target.fileName() + QStringLiteral(".new"));
    ASSERT_TRUE(image.save(temporary, "JPG"));
    QFile file(temporary);
    // Qt sets a file's time through an open file. It is done before the move, as renaming keeps
    // the modification time and the picture then appears under its final name with the time
    // already right.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    // QFile::rename refuses to replace an existing file, so the old picture is removed first. For
    // a moment no file has the name.
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(temporary, path));
}

TEST(RQ7ForUploadsList, AFileReplacedUnderItsNameIsMeasuredAndPicturedAgain)
{
    QueueFixture f;
    const QString photo = f.forUpload() + QStringLiteral("/P_1.jpg");
    // One minute back, so that the replacement, dated 30 seconds later, still lies in the past and
    // yet has a different modification time.
    const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
    placePicture(photo, 40, Qt::red, first);
    RQ7ForUploadsList list(*f.station, true, RQ7ProgressStyle::Ring, std::nullopt, f.clock);
    list.resize(480, 300);
    list.show();
    ASSERT_TRUE(f.listed(1));
    // Built once from the queue row and used for both pictures. The test is about exactly this:
    // the same request must later answer with the new picture's size and image.
    const RQ7RowPictures::Request request =
        RQ7ForUploadsList::pictureRequest(RQ7QueueRow{f.station->queue().rows().first(), std::nullopt}, true, 1);
    // Copies the result out, as the pictures hand back a pointer into their own store, or null
    // while nothing has been made for the request.
    const auto shown = [&]() -> std::optional<RQ7RowPictures::Extras> {
        const RQ7RowPictures::Extras *extras = list.pictures().find(request);
        return extras ? std::optional(*extras) : std::nullopt;
    };
    const auto centre = [](const QImage &image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    ASSERT_TRUE(waitFor([&] { return shown().has_value(); }));
    EXPECT_EQ(shown()->size, QFileInfo(photo).size());
    // JPEG does not keep colours exactly, so the checks use thresholds: red has to be above 200
    // here and below 60 once the picture is blue.
    EXPECT_GT(centre(shown()->image).red(), 200);

    // Another picture takes the name; the row stays as it was in the queue.
    placePicture(photo, 64, Qt::blue, first.addSecs(30));
    const qint64 size = QFileInfo(photo).size();
    f.station->queue().requestRelist();
    // The clock moves within the wait because the new listing is spaced on it. Size and colour are
    // awaited together, since an answer still describing the old picture may be found for a while.
    ASSERT_TRUE(waitFor([&] {
        f.clock.advance(std::chrono::milliseconds(500));
        const auto now = shown();
        return now && now->size == size && centre(now->image).blue() > 200;
    }));
    EXPECT_LT(centre(shown()->image).red(), 60);
}

TEST(RQ7UploadQueueSection, EmptyFoldersAndAnUnknownStoredTab)
{
    QueueFixture f;
    f.defaults.set(QStringLiteral("uiRQ7UploadListTab"), QStringLiteral("somethingElse"));
    RQ7UploadQueueSection section(*f.station, f.clock);
    section.show();
    // A stored value that names no tab falls back to forUploads, where an empty folder shows its
    // own label in place of the summary.
    EXPECT_TRUE(section.forUploadsList()->isVisible());
    EXPECT_TRUE(child<QLabel>(*section.forUploadsList(), "forUploadsEmpty")->isVisible());
    EXPECT_FALSE(child<QLabel>(*section.forUploadsList(), "forUploadsSummary")->isVisible());

    // The setting is changed behind the section's back, and the open section follows it to the
    // other tab.
    f.defaults.set(QStringLiteral("uiRQ7UploadListTab"), QStringLiteral("doneUploads"));
    // The first scan may or may not have finished by now, so the reading text is checked just
    // while it can be there. Until then the section must not claim that the folder is empty.
    if (!f.station->done().isLoaded()) {
        EXPECT_EQ(child<QLabel>(section, "doneCounts")->text(), QStringLiteral("Reading doneUpload\u2026"));
        EXPECT_FALSE(child<QLabel>(section, "doneUploadsEmpty")->isVisible());
    }
    // A text file is no upload: after the scan the folder still counts as empty, with 0 entries
    // and nothing to select.
    f.put(f.done(), {"notes.txt"});
    ASSERT_TRUE(f.scanned());
    EXPECT_TRUE(child<QLabel>(section, "doneUploadsEmpty")->isVisible());
    EXPECT_EQ(child<QLabel>(section, "doneCounts")->text(), QStringLiteral("0 today \u00b7 0 in folder"));
    EXPECT_FALSE(child<QPushButton>(section, "selectMode")->isEnabled());
}

// Pins the limit from both sides: 21 entries ask for confirmation and 20 are sent again straight
// away.
TEST(RQ7UploadQueueSection, TwentyOneAgainAsksFirstAndTwentyRunAtOnce)
{
    QueueFixture f;
    QStringList names;
    for (int i = 1; i <= 21; ++i)
        names.append(QStringLiteral("C%1_1.jpg").arg(i));
    f.put(f.done(), names);
    RQ7UploadQueueSection section(*f.station, f.clock);
    section.setListTab(QStringLiteral("doneUploads"));
    section.show();
    ASSERT_TRUE(f.scanned());
    section.setSelecting(true);
    section.selectAllOrNone();
    section.uploadAgainSelected();
    ASSERT_NE(section.confirmation(), nullptr);
    EXPECT_EQ(section.confirmation()->text(), QStringLiteral("Upload 21 items again?"));
    child<QAbstractButton>(*section.confirmation(), "cancel")->click();
    EXPECT_FALSE(section.pendingAgain());

    // Cancelling kept the selection of 21, so toggling C1_1.jpg takes it out and leaves 20. The
    // file awaited at the end is C2_1.jpg because C1_1.jpg is no longer among those sent.
    section.toggle(QStringLiteral("C1_1.jpg"));
    ASSERT_EQ(section.selection().size(), 20);
    section.uploadAgainSelected();
    EXPECT_EQ(section.confirmation(), nullptr);
    EXPECT_TRUE(section.selection().isEmpty());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(f.forUpload() + QStringLiteral("/C2_1.jpg")); }));
}

TEST(RQ7ForUploadsModel, ProgressOfSendingRowsRepaintsOnceAndOnlyFailedRowsTick)
{
    QueueFixture f;
    RQ7ForUploadsModel model(*f.station, f.clock);
    QList<RQ7UploadItem> items;
    for (int i = 0; i < 4; ++i) {
        RQ7UploadItem item;
        item.fileName = QStringLiteral("S%1_1.jpg").arg(i);
        // The id is the file's path and is also what the queue looks up the progress object by.
        // The items go straight into the model, so no such files need to exist.
        item.id = f.forUpload() + QLatin1Char('/') + item.fileName;
        item.state = RQ7ItemState::of(i < 3 ? RQ7ItemState::Kind::Uploading : RQ7ItemState::Kind::Queued);
        items.append(item);
    }
    model.setItems(items);
    // The rows are a header at 0, the three sending rows at 1 to 3, a second header at 4 and the
    // queued row at 5.
    ASSERT_EQ(model.rowCount(), 6); // two headers and four rows
    EXPECT_FALSE(model.isCountingDown());
    QSignalSpy repaints(&model, &RQ7ForUploadsModel::progressMoved);
    for (int i = 0; i < 3; ++i)
        f.station->queue().progressObject(items.at(i).id)->setProgress(RQ7Progress{50, 100});
    // Three progress changes made without returning to the event loop are merged into one signal.
    // Its arguments are the first and last row to repaint, here 1 and 3, so neither header nor the
    // queued row is touched.
    ASSERT_TRUE(waitFor([&] { return repaints.size() == 1; }));
    EXPECT_EQ(repaints.first(), (QList<QVariant>{1, 3}));

    // A failed row counts down just while it has a time for its next attempt. The 30 seconds are
    // measured from the manual clock, the one the model was given.
    items[3].state = RQ7ItemState::failed(QStringLiteral("HTTP 500"));
    items[3].nextAttempt = f.clock.now().addSecs(30);
    model.setItems(items);
    EXPECT_TRUE(model.isCountingDown());
    items[3].nextAttempt.reset();
    model.setItems(items);
    EXPECT_FALSE(model.isCountingDown()); // "retrying: …" needs no clock
}

} // namespace
