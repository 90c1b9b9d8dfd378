#include "Settings/ChapterCacheFlush.h"
#include "Settings/ConvertNowButton.h"
#include "Settings/PipelineChoiceSection.h"
#include "Common/AppPrefs.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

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

QString freshDomain()
{
    return QStringLiteral("test.chapters.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

QString cacheFolder()
{
    return QDir(AppPrefs::appSupportFolder()).filePath(QString::fromLatin1(ChapterCacheFlush::kCacheFolderName));
}

} // namespace

TEST(ChapterCacheFlush, RemovesOnlyTheEnginesFilesAndLinksWithoutRecursion)
{
    QTemporaryDir master;
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    for (const char *name : {".intro.a.mov", ".outro.b.mp4", ".intermediate1.ts", "intro.mp4", "outro.mp4", "Chapter1.mov",
                             "Chapter3.mp4", "notes.intro.txt"})
        touch(master.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(QDir(master.path()).mkdir(QStringLiteral(".intro.folder")));
    touch(master.filePath(QStringLiteral(".intro.folder/inside.mov")));
    touch(elsewhere.filePath(QStringLiteral("target.mov")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target.mov")), master.filePath(QStringLiteral(".outro.link"))));
    touch(cache.filePath(QStringLiteral("intro-1920x1080.mov")));
    touch(cache.filePath(QStringLiteral("outro-1920x1080.mov")));
    ASSERT_TRUE(QDir(cache.path()).mkdir(QStringLiteral("kept")));
    touch(cache.filePath(QStringLiteral("kept/inside.mov")));

    const ChapterCacheFlush flush = ChapterCacheFlush::run(master.path(), cache.path());
    EXPECT_EQ(flush.removed, 6);
    EXPECT_EQ(flush.failed, 0);
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(master.path()).entryList(all, QDir::Name),
              (QStringList{QStringLiteral(".intro.folder"), QStringLiteral("Chapter1.mov"), QStringLiteral("Chapter3.mp4"),
                           QStringLiteral("intro.mp4"), QStringLiteral("notes.intro.txt"), QStringLiteral("outro.mp4")}));
    EXPECT_TRUE(QFile::exists(master.filePath(QStringLiteral(".intro.folder/inside.mov"))));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("target.mov")))) << "a link goes, not what it names";
    EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("kept/inside.mov"))));

    // An emptied cache folder goes too.
    QTemporaryDir other;
    const QString emptied = other.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(emptied));
    touch(emptied + QStringLiteral("/one.mov"));
    EXPECT_EQ(ChapterCacheFlush::run(other.filePath(QStringLiteral("no master")), emptied).removed, 1);
    EXPECT_FALSE(QFileInfo::exists(emptied));
}

TEST(ChapterCacheFlush, MessageCountsRemovalsAndFailures)
{
    const std::tuple<int, int, const char *> cases[] = {
        {0, 0, "Removed 0 cached files; they regenerate on the next movie."},
        {1, 0, "Removed 1 cached file; they regenerate on the next movie."},
        {5, 0, "Removed 5 cached files; they regenerate on the next movie."},
        {4, 2, "Removed 4 cached files (2 failed); they regenerate on the next movie."},
    };
    for (const auto &[removed, failed, text] : cases)
        EXPECT_EQ((ChapterCacheFlush{removed, failed}.message()), QString::fromUtf8(text));
}

TEST(ConvertNowButton, FlushesBothEnginesAndIsRefusedWhileAMovieIsProcessed)
{
    QTemporaryDir master;
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), master.path());
    touch(master.filePath(QStringLiteral(".intro.x.mov")));
    ASSERT_TRUE(QDir().mkpath(cacheFolder()));
    touch(cacheFolder() + QStringLiteral("/a.mov"));

    bool processing = true;
    ConvertNowButton button(defaults, [&processing] { return processing; });
    button.flushChapterCaches();
    EXPECT_TRUE(button.message().startsWith(QStringLiteral("Nothing was flushed")));
    EXPECT_TRUE(QFile::exists(master.filePath(QStringLiteral(".intro.x.mov"))));

    processing = false;
    button.findChild<QPushButton *>(QStringLiteral("flushChapterCaches"))->click();
    EXPECT_EQ(button.message(), QStringLiteral("Removed 2 cached files; they regenerate on the next movie."));
    EXPECT_FALSE(QFileInfo::exists(cacheFolder()));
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
    Q_EMIT mode->activated(2);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefPipelineMode")), QStringLiteral("avfoundation"));
    EXPECT_EQ(section.activeText(), QStringLiteral("AVFoundation (forced)"));
    Q_EMIT size->activated(3);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefOutputMovieSize")), QStringLiteral("1280x720"));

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
    auto *closing = new PipelineChoiceSection(defaults);
    closing->preprocessChapters();
    delete closing;
    ASSERT_TRUE(waitFor([] { return PipelineChoiceSection::runningPreprocessings() == 0; }, std::chrono::seconds(60)));
    EXPECT_FALSE(QDir(cacheFolder()).entryList(QDir::Files).isEmpty()) << "the work was done all the same";
}
