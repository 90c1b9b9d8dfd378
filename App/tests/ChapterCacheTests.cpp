/*
 * Checks that flushing the chapter caches deletes the copies kept of the lead-in and lead-out and
 * leaves other files alone, first through ChapterCacheFlush::run on temporary folders, then
 * through the preference widgets. run takes its folders in a fixed order (working, master content,
 * cache), and each place has its own rule for what goes. The widget tests use a defaults domain of
 * their own but share the application's working and cache folders, so what one test leaves there
 * is there for the next. Preprocessing fills the cache that flushing empties, so the tests also
 * check that the two are kept apart.
 */
#include "Settings/ChapterCacheFlush.h"
#include "Settings/ConvertNowButton.h"
#include "Settings/MorePrefSections.h"
#include "Settings/PipelineChoiceSection.h"
#include "Common/AppPrefs.h"
#include "Common/PipelineProvider.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// The new UUID gives each caller a domain nobody has written to, so the defaults start without
// stored choices and one test cannot see the settings of another.
QString freshDomain()
{
    return QStringLiteral("test.chapters.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One byte is enough, because the flush and the chapter lookup accept these files without reading
// them as movies. ASSERT_TRUE needs a void function, and its failure returns from this helper
// only: the calling test runs on to its own checks.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// The name is taken from the flush's own constant, so the tests follow it if it changes. The
// folder may be missing: a flush that empties it removes it too.
QString cacheFolder()
{
    return QDir(AppPrefs::appSupportFolder()).filePath(QString::fromLatin1(ChapterCacheFlush::kCacheFolderName));
}

QString workingFolder()
{
    return AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kRecordingFolderName));
}

// QDir::Hidden is needed because names with a leading dot are otherwise left out of the listing on
// Unix. QDir::Files keeps out folders, and the dash in the patterns keeps out names of the form
// .intro.a.mov. A missing folder gives an empty list.
QStringList scriptCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".intro-*"), QStringLiteral(".outro-*")}, QDir::Files | QDir::Hidden,
                                  QDir::Name);
}

// The jobs' working folder as the composing script leaves it: one master
// composed there, with the chapters' hidden copies beside it.
void composeWithTheScript(const QString &master, const QString &working)
{
    // One chapter is an .mp4 and the other a .mov, so a single run covers both file types. The
    // three movies have the 160 by 120 frame that the request below asks for.
    const QUrl intro = QUrl::fromLocalFile(
        MediaFixtures::makeMovie(master, QStringLiteral("Chapter1.mp4"), MovieRecipe::sized(160, 120, 0.5)));
    const QUrl outro = QUrl::fromLocalFile(
        MediaFixtures::makeMovie(master, QStringLiteral("Chapter3.mov"), MovieRecipe::sized(160, 120, 0.5)));
    const QUrl take = QUrl::fromLocalFile(
        MediaFixtures::makeMovie(working, QStringLiteral("take.mov"), MovieRecipe::sized(160, 120, 0.5)));
    ScriptPipeline engine(QUrl::fromLocalFile(QStringLiteral(QUIL_COMPOSING_SCRIPT)), PipelineProvider::extraSearchPath());
    const QUrl output = QUrl::fromLocalFile(QDir(working).filePath(QStringLiteral("processed_take.mov")));
    const PipelineRequest request(take, output, 0.2, intro, outro, QSizeF(160, 120), 30, 28, QStringLiteral("superfast"),
                                  std::nullopt, false, 0, 0.4);
    // Waits for the script, for three minutes at most, so the caller can look into the folders as
    // soon as this returns.
    await(engine.process(request, CancelToken()), std::chrono::minutes(3));
}

} // namespace

// Runs the real script before the flush, so the flush meets the names the script itself gives its
// copies and not names made up here. If that naming changes, the count of 2 before the flush fails
// first and points to the script.
TEST(ChapterCacheFlush, RemovesTheCopiesTheComposingScriptKeepsBesideWhatItComposes)
{
    QTemporaryDir master;
    QTemporaryDir working;
    composeWithTheScript(master.path(), working.path());
    ASSERT_EQ(scriptCopies(working.path()).size(), 2) << "the script keeps one copy of each chapter";

    // The third folder was not created. A missing folder adds nothing to either count, which is
    // why failed stays 0.
    const ChapterCacheFlush flush =
        ChapterCacheFlush::run({working.path(), master.path(), master.filePath(QStringLiteral("no cache"))});
    EXPECT_EQ(flush.removed, 2);
    EXPECT_EQ(flush.failed, 0);
    EXPECT_EQ(flush.message(), QStringLiteral("Removed 2 cached files; they regenerate on the next movie."));
    // Hidden entries are listed as well, so a copy left behind would show up here. The take, the
    // composed movie and the .jpg beside it must stay.
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(working.path()).entryList(all, QDir::Name),
              (QStringList{QStringLiteral("processed_take.mov"), QStringLiteral("processed_take.mov.jpg"),
                           QStringLiteral("take.mov")}));
    EXPECT_EQ(QDir(master.path()).entryList(all, QDir::Name),
              (QStringList{QStringLiteral("Chapter1.mp4"), QStringLiteral("Chapter3.mov")}));
}

TEST(ChapterCacheFlush, RemovesOnlyTheEnginesFilesAndLinksWithoutRecursion)
{
    QTemporaryDir working;
    QTemporaryDir master;
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    // The first two names are the script's copies and must go. intro-x.mov has no leading dot and
    // .intro.a.mov has the dotted form that counts only in the master folder, so both stay here.
    for (const char *name : {".intro-0123456789abcdef.mov", ".outro-fedcba9876543210.mov", "processed_a_take.mov",
                             "take.mov", "intro-x.mov", ".intro.a.mov"})
        touch(working.filePath(QString::fromLatin1(name)));
    // The script's work folder, while it composes.
    ASSERT_TRUE(QDir(working.path()).mkdir(QStringLiteral(".lumeWard.abcdefgh")));
    // This name matches, but it lies one level down, and the flush does not descend: a script
    // still at work keeps its files. The folder .intro-folder matches too and stays because it is
    // a folder.
    touch(working.filePath(QStringLiteral(".lumeWard.abcdefgh/.intro-0000000000000000.mov")));
    ASSERT_TRUE(QDir(working.path()).mkdir(QStringLiteral(".intro-folder")));
    // Copies an older script kept in the master content folder.
    for (const char *name : {".intro.a.mov", ".outro.b.mp4", ".intermediate1.ts", "intro.mp4", "outro.mp4", "Chapter1.mov",
                             "Chapter3.mp4", "notes.intro.txt", ".intro-0123456789abcdef.mov"})
        touch(master.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(QDir(master.path()).mkdir(QStringLiteral(".intro.folder")));
    touch(master.filePath(QStringLiteral(".intro.folder/inside.mov")));
    touch(elsewhere.filePath(QStringLiteral("target.mov")));
    // Both links have matching names and a target outside the three folders. The flush must remove
    // the link itself, so each adds one to the count while target.mov survives.
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target.mov")), master.filePath(QStringLiteral(".outro.link"))));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target.mov")),
                            working.filePath(QStringLiteral(".outro-link.mov"))));
    // In the cache folder no name pattern applies: both files go whatever they are called. The
    // subfolder stays with its file, and so the cache folder, not being empty, stays as well.
    touch(cache.filePath(QStringLiteral("intro-1920x1080.mov")));
    touch(cache.filePath(QStringLiteral("outro-1920x1080.mov")));
    ASSERT_TRUE(QDir(cache.path()).mkdir(QStringLiteral("kept")));
    touch(cache.filePath(QStringLiteral("kept/inside.mov")));

    // Nine is three from the working folder (one .intro-, one .outro- and the link
    // .outro-link.mov), four from the master folder (.intro.a.mov, .outro.b.mp4, .intermediate1.ts
    // and the link .outro.link) and two from the cache folder.
    const ChapterCacheFlush flush = ChapterCacheFlush::run({working.path(), master.path(), cache.path()});
    EXPECT_EQ(flush.removed, 9);
    EXPECT_EQ(flush.failed, 0);
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(working.path()).entryList(all, QDir::Name),
              (QStringList{QStringLiteral(".intro-folder"), QStringLiteral(".intro.a.mov"),
                           QStringLiteral(".lumeWard.abcdefgh"), QStringLiteral("intro-x.mov"),
                           QStringLiteral("processed_a_take.mov"), QStringLiteral("take.mov")}));
    EXPECT_TRUE(QFile::exists(working.filePath(QStringLiteral(".lumeWard.abcdefgh/.intro-0000000000000000.mov"))));
    EXPECT_EQ(QDir(master.path()).entryList(all, QDir::Name),
              (QStringList{QStringLiteral(".intro-0123456789abcdef.mov"), QStringLiteral(".intro.folder"),
                           QStringLiteral("Chapter1.mov"), QStringLiteral("Chapter3.mp4"), QStringLiteral("intro.mp4"),
                           QStringLiteral("notes.intro.txt"), QStringLiteral("outro.mp4")}));
    EXPECT_TRUE(QFile::exists(master.filePath(QStringLiteral(".intro.folder/inside.mov"))));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("target.mov")))) << "a link goes, not what it names";
    EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("kept/inside.mov"))));

    // An emptied cache folder goes too.
    QTemporaryDir other;
    const QString emptied = other.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(emptied));
    touch(emptied + QStringLiteral("/one.mov"));
    // Two missing folders and a cache with one file give 1: the cache folder that goes with its
    // last file is not counted.
    EXPECT_EQ(ChapterCacheFlush::run({other.filePath(QStringLiteral("no working")), other.filePath(QStringLiteral("no master")),
                                      emptied})
                  .removed,
              1);
    EXPECT_FALSE(QFileInfo::exists(emptied));
}

TEST(ChapterCacheFlush, MessageCountsRemovalsAndFailures)
{
    // The noun is singular for exactly 1, so 0 takes the plural. Failures are mentioned only when
    // there are some, and apart from the removals: {4, 2} reads as 4 removed and 2 failed.
    const std::tuple<int, int, const char *> cases[] = {
        {0, 0, "Removed 0 cached files; they regenerate on the next movie."},
        {1, 0, "Removed 1 cached file; they regenerate on the next movie."},
        {5, 0, "Removed 5 cached files; they regenerate on the next movie."},
        {4, 2, "Removed 4 cached files (2 failed); they regenerate on the next movie."},
    };
    for (const auto &[removed, failed, text] : cases)
        EXPECT_EQ((ChapterCacheFlush{removed, failed}.message()), QString::fromUtf8(text));
}

TEST(ConvertNowButton, FlushesBothEnginesOnAWorkerAndIsRefusedWhileAMovieIsProcessed)
{
    QTemporaryDir master;
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), master.path());
    // The working folder is not a temporary one and may hold copies from an earlier run. Without
    // them the counts below are exact: one copy there, and 3 for the whole flush with .intro.x.mov
    // in the master folder and a.mov in the cache.
    for (const QString &name : scriptCopies(workingFolder()))
        QFile::remove(QDir(workingFolder()).filePath(name));
    touch(QDir(workingFolder()).filePath(QStringLiteral(".intro-0123456789abcdef.mov")));
    touch(master.filePath(QStringLiteral(".intro.x.mov")));
    ASSERT_TRUE(QDir().mkpath(cacheFolder()));
    touch(cacheFolder() + QStringLiteral("/a.mov"));

    bool processing = true;
    // The flag is captured by reference, so changing it below changes what the same button is told
    // at its next attempt.
    ConvertNowButton button(defaults, [&processing] { return processing; });
    button.flushChapterCaches();
    // A refused attempt starts no worker and has its message ready at once, so nothing has to be
    // waited for. The files must still be there.
    EXPECT_FALSE(button.isFlushing());
    EXPECT_EQ(button.message(), QStringLiteral("Nothing was flushed — a movie is being processed; try again once it is done."));
    EXPECT_TRUE(QFile::exists(master.filePath(QStringLiteral(".intro.x.mov"))));
    EXPECT_EQ(scriptCopies(workingFolder()).size(), 1);

    processing = false;
    // Capturing starts after the refused attempt, so the exact list compared at the end belongs to
    // the accepted flush alone.
    test::LogCapture log;
    auto *flush = button.findChild<QPushButton *>(QStringLiteral("flushChapterCaches"));
    flush->click();
    // Checked right after the click and before any wait: the click itself has to disable the
    // button, or a second click could start another flush beside the worker.
    EXPECT_FALSE(flush->isEnabled()) << "one flush at a time";
    ASSERT_TRUE(waitFor([&] { return !button.isFlushing(); }));
    EXPECT_TRUE(flush->isEnabled());
    EXPECT_EQ(button.message(), QStringLiteral("Removed 3 cached files; they regenerate on the next movie."));
    EXPECT_FALSE(QFileInfo::exists(cacheFolder()));
    EXPECT_TRUE(scriptCopies(workingFolder()).isEmpty());
    EXPECT_EQ(log.messages(QStringLiteral("pipeline")),
              QStringList{QStringLiteral("Flushed intro/outro caches: 3 file(s) (script: ") + workingFolder()
                          + QStringLiteral("; AVFoundation: ChapterCacheForAVFoundation)")});
}

// The conform writes into the cache folder the flush empties.
TEST(ConvertNowButton, IsRefusedWhileChaptersArePreprocessed)
{
    QTemporaryDir master;
    MediaFixtures::makeMovie(master.path(), QStringLiteral("Chapter1.mp4"), MovieRecipe::sized(160, 120, 0.5));
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), master.path());
    defaults.set(QStringLiteral("prefOutputMovieSize"), QStringLiteral("160x120"));
    // Starts without a cache folder, so the files found in it later can only come from this
    // preprocessing.
    QDir(cacheFolder()).removeRecursively();

    PipelineChoiceSection section(defaults);
    // This callback reports that no movie is being processed, so the refusal below has to come
    // from the running preprocessing. The button is not given the section; it learns of the work
    // in another way.
    ConvertNowButton button(defaults, [] { return false; });
    section.findChild<QPushButton *>(QStringLiteral("preprocessChapters"))->click();
    ASSERT_TRUE(section.isPreprocessing());
    button.flushChapterCaches();
    EXPECT_FALSE(button.isFlushing());
    EXPECT_EQ(button.message(),
              QStringLiteral("Nothing was flushed — chapters are being preprocessed; try again once they are ready."));

    ASSERT_TRUE(waitFor([&] { return PipelineChoiceSection::runningPreprocessings() == 0; }, std::chrono::seconds(60)));
    // Shows that the refused flush left the conform's copy alone. It also gives the next flush
    // something to remove; its message is checked only up to the count.
    ASSERT_FALSE(QDir(cacheFolder()).entryList(QDir::Files).isEmpty()) << "the conform's copy was kept";
    button.flushChapterCaches();
    ASSERT_TRUE(waitFor([&] { return !button.isFlushing(); }));
    EXPECT_TRUE(button.message().startsWith(QStringLiteral("Removed "))) << button.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(cacheFolder()));
}

TEST(ChapterNames, CaptionAndLookupNameTheSameFilesAndTheOtherNameIsLoggedOnce)
{
    const QString caption = MorePrefSections::chaptersCaption();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Chapter1 (the lead-in) and Chapter3 (the lead-out), as .mov or .mp4, "
                                                  "go at the top level of this folder.")))
        << caption.toStdString();
    EXPECT_TRUE(caption.contains(workingFolder())) << "the folder where the script's copies are";
    EXPECT_FALSE(caption.contains(QStringLiteral("intro.mp4")));

    QTemporaryDir master;
    touch(master.filePath(QStringLiteral("intro.mp4")));
    touch(master.filePath(QStringLiteral("outro.mov")));
    touch(master.filePath(QStringLiteral("Chapter3.mp4")));
    test::LogCapture log;
    // Asks three times for both chapters, six lookups in all, yet the log may hold one line for
    // each unused name. intro.mp4 is no lead-in, so the first answer is nullopt; Chapter3.mp4 is
    // found, and outro.mov beside it is still reported.
    for (int take = 0; take < 3; ++take) {
        EXPECT_EQ(PipelineProvider::chapterURL(QLatin1String(PipelineProvider::kLeadInName), master.path()), std::nullopt);
        EXPECT_EQ(PipelineProvider::chapterURL(QLatin1String(PipelineProvider::kLeadOutName), master.path()),
                  master.filePath(QStringLiteral("Chapter3.mp4")));
    }
    EXPECT_EQ(log.messages(QStringLiteral("pipeline")),
              (QStringList{QStringLiteral("[%1] is not used as the lead-in: the lead-in is Chapter1.mov or Chapter1.mp4 in %2")
                               .arg(master.filePath(QStringLiteral("intro.mp4")), master.path()),
                           QStringLiteral("[%1] is not used as the lead-out: the lead-out is Chapter3.mov or Chapter3.mp4 in %2")
                               .arg(master.filePath(QStringLiteral("outro.mov")), master.path())}));
}

TEST(PipelineChoiceSection, ChoicesAndPreprocessTexts)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    PipelineChoiceSection section(defaults);
    auto *mode = section.findChild<QComboBox *>(QStringLiteral("prefPipelineMode"));
    auto *size = section.findChild<QComboBox *>(QStringLiteral("prefOutputMovieSize"));
    ASSERT_TRUE(mode && size);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Automatic (script when available)"));
    EXPECT_EQ(size->currentText(), QStringLiteral("Same as recording (default)"));
    // Qt emits activated only for a choice the user makes, not for setCurrentIndex, so the signal
    // is emitted by hand. The number is the row in the list: row 2 stores avfoundation, and row 3
    // of the size list stores 1280x720.
    Q_EMIT mode->activated(2);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefPipelineMode")), QStringLiteral("avfoundation"));
    EXPECT_EQ(section.activeText(), QStringLiteral("AVFoundation (forced)"));
    Q_EMIT size->activated(3);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefOutputMovieSize")), QStringLiteral("1280x720"));

    // With no files the seconds are left out. Otherwise they have one decimal, so 2.44 becomes
    // 2.4, and the expected text is built with QLocale because the decimal sign depends on the
    // locale.
    const std::tuple<int, double, QString> cases[] = {
        {0, 0.3, QStringLiteral("No chapter files found.")},
        {1, 2.44, QStringLiteral("1 chapter ready (") + QLocale().toString(2.4, 'f', 1) + QStringLiteral(" sec)")},
        {2, 10, QStringLiteral("2 chapters ready (") + QLocale().toString(10.0, 'f', 1) + QStringLiteral(" sec)")},
    };
    for (const auto &[files, seconds, text] : cases)
        EXPECT_EQ(PipelineChoiceSection::preprocessStatusText(files, seconds), text);
}

// The chapters are conformed by the real engine; the section that started it
// may be gone before it ends.
TEST(PipelineChoiceSection, PreprocessingReportsOneChapterAndOutlivesItsWindow)
{
    QTemporaryDir master;
    MediaFixtures::makeMovie(master.path(), QStringLiteral("Chapter1.mp4"), MovieRecipe::sized(160, 120, 0.5));
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), master.path());
    // Sets a fixed output size in place of the default, "Same as recording", as no recording takes
    // part in this test.
    defaults.set(QStringLiteral("prefOutputMovieSize"), QStringLiteral("160x120"));
    QDir(cacheFolder()).removeRecursively();

    PipelineChoiceSection section(defaults);
    auto *button = section.findChild<QPushButton *>(QStringLiteral("preprocessChapters"));
    button->click();
    EXPECT_TRUE(section.isPreprocessing());
    EXPECT_FALSE(button->isEnabled()) << "one preprocessing at a time";
    ASSERT_TRUE(waitFor([&] { return !section.isPreprocessing(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(section.preprocessStatus());
    EXPECT_TRUE(section.preprocessStatus()->startsWith(QStringLiteral("1 chapter ready (")))
        << section.preprocessStatus()->toStdString();
    EXPECT_TRUE(button->isEnabled());

    QDir(cacheFolder()).removeRecursively();
    // Deletes the section right after the start, while the work is still running. Its own
    // isPreprocessing() can no longer be asked, so the wait uses the static count of running
    // preprocessings, which does not need the section.
    auto *closing = new PipelineChoiceSection(defaults);
    closing->preprocessChapters();
    delete closing;
    ASSERT_TRUE(waitFor([] { return PipelineChoiceSection::runningPreprocessings() == 0; }, std::chrono::seconds(60)));
    EXPECT_FALSE(QDir(cacheFolder()).entryList(QDir::Files).isEmpty()) << "the work was done all the same";
}
