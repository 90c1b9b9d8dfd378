/*
 * Pins how the provider chooses between the script pipeline and the built-in one, and what it
 * tells the operator when the script cannot run. The choice rests on the stored mode, on whether
 * ffmpeg is found and on which lumeWard.sh is accepted. The fixture clears the stored settings and
 * removes the operator's script before each of its tests, so every one starts from the packaged
 * script and default mode. Finding a chapter file is separate and depends only on a name and a
 * folder.
 */
#include "Common/PipelineProvider.h"

#include "Common/AppPrefs.h"
#include "Common/AppResources.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QuilTestSupport/LogCapture.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quil;

namespace {

class PipelineProviderTest : public ::testing::Test {
protected:
    PipelineProviderTest()
        : defaults(QStringLiteral("test.PipelineProvider"), UserDefaults::Access::ReadWrite,
                   QStringList{QStringLiteral("QuilVideoAppTests")})
    {
        // The domain name is fixed, so values left by an earlier test or run have to be cleared
        // here.
        defaults.setPersistentDomain({});
        // Removed here as well as in the destructor, because a run that was cut short may have
        // left the script behind.
        QFile::remove(ownScript());
    }
    ~PipelineProviderTest() override { QFile::remove(ownScript()); }

    // Where the provider looks for a script of the operator's own, ahead of the packaged one.
    static QString ownScript() { return StandardPaths::applicationSupport() + QStringLiteral("/QuilVideo/lumeWard.sh"); }

    UserDefaults defaults;
};

TEST(PipelineProviderTexts, NameWhatIsMissingAndTheAptHint)
{
    struct Case {
        bool ffmpeg;
        bool script;
        const char *title;
        const char *notice;
        const char *message;
    };
    const Case cases[] = {
        {true, true, "WARNING! ffmpeg and lumeWard.sh not found", "ffmpeg and lumeWard.sh not found — using the built-in encoder",
         "ffmpeg expected at:\n/a/ffmpeg\n/b/ffmpeg\n\nCommand tool missing or not installed yet? (sudo apt install ffmpeg)\n\n"
         "lumeWard.sh was not found in Application Support/QuilVideo or inside the app.\n\n"
         "Until it's fixed, recordings use the built-in encoder."},
        {true, false, "WARNING! ffmpeg not found", "ffmpeg not found — using the built-in encoder",
         "ffmpeg expected at:\n/a/ffmpeg\n/b/ffmpeg\n\nCommand tool missing or not installed yet? (sudo apt install ffmpeg)\n\n"
         "Until it's fixed, recordings use the built-in encoder."},
        {false, true, "WARNING! lumeWard.sh not found", "lumeWard.sh not found — using the built-in encoder",
         "lumeWard.sh was not found in Application Support/QuilVideo or inside the app.\n\n"
         "Until it's fixed, recordings use the built-in encoder."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // The flags say what is missing, not what is present: true, false means that ffmpeg is
        // missing and the script is there. The paths show up in the message only when ffmpeg is
        // the missing part, one to a line.
        const PipelineProvider::ScriptProblem problem{c.ffmpeg, c.script, {QStringLiteral("/a/ffmpeg"), QStringLiteral("/b/ffmpeg")}};
        EXPECT_EQ(problem.alertTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(problem.fallbackNotice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(problem.message(), QString::fromUtf8(c.message));
    }
}

TEST_F(PipelineProviderTest, FfmpegIsLookedForInDebiansFolderToo)
{
    EXPECT_TRUE(PipelineProvider::ffmpegPaths().contains(QStringLiteral("/usr/bin/ffmpeg")));
    // A machine without ffmpeg cannot prove the rest, so the test is skipped there and not failed.
    if (!QFileInfo(QStringLiteral("/usr/bin/ffmpeg")).isExecutable())
        GTEST_SKIP() << "ffmpeg is not installed in /usr/bin";
    EXPECT_TRUE(PipelineProvider::ffmpegAvailable(defaults));
    // No problem at all also means that a script was found; with the operator's own removed, that
    // is the packaged one.
    EXPECT_EQ(PipelineProvider::scriptProblem(defaults), std::nullopt);
}

TEST_F(PipelineProviderTest, PretendingFfmpegIsMissingGivesTheProblem)
{
    // This setting makes the outcome the same whether or not the machine has ffmpeg.
    defaults.set(QStringLiteral("debugPretendFFmpegMissing"), true);
    EXPECT_FALSE(PipelineProvider::ffmpegAvailable(defaults));
    const auto problem = PipelineProvider::scriptProblem(defaults);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, (PipelineProvider::ScriptProblem{true, false, PipelineProvider::ffmpegPaths()}));

    // ffmpeg still counts as missing here, but with the built-in encoder forced the script is not
    // wanted, so there is nothing to report.
    defaults.set(QStringLiteral("prefPipelineMode"), QStringLiteral("avfoundation"));
    EXPECT_EQ(PipelineProvider::scriptProblem(defaults), std::nullopt);
}

TEST_F(PipelineProviderTest, TheOperatorsScriptWinsOverThePackagedOne)
{
    const auto packaged = AppResources::folder() + QStringLiteral("/Scripts/lumeWard.sh");
    // Checked first, since comparing against a packaged path that does not exist would prove
    // little.
    ASSERT_TRUE(QFileInfo(packaged).isFile()) << packaged.toStdString();
    EXPECT_EQ(PipelineProvider::scriptURL(), packaged);

    QDir().mkpath(QFileInfo(ownScript()).path());
    QFile own(ownScript());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("#!/bin/bash\n");
    own.close();
    // Read and write for the owner only: this shuts out group and others whatever the umask, and
    // shows that the script is accepted without an execute bit.
    ASSERT_TRUE(own.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(PipelineProvider::scriptURL(), ownScript());
}

TEST_F(PipelineProviderTest, AScriptOthersCanChangeIsRefusedWithALogLine)
{
    const auto packaged = AppResources::folder() + QStringLiteral("/Scripts/lumeWard.sh");
    QDir().mkpath(QFileInfo(ownScript()).path());
    QFile own(ownScript());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("#!/bin/bash\n");
    own.close();
    // chown and chmod take bytes, so the path is put into the file system's encoding first.
    const auto path = QFile::encodeName(ownScript());
    struct Case {
        uid_t owner;
        mode_t mode;
        const char *why; // empty: accepted
    };
    // Only write access for others matters: 0755 lets them read and run the script and passes,
    // 0775 adds the group's write bit and 0702 that of everyone else. Owner 0 is root, which is
    // accepted.
    const Case cases[] = {
        {0, 0700, ""},
        {0, 0755, ""},
        {0, 0775, "it is writable by group or others"},
        {0, 0702, "it is writable by group or others"},
        {12345, 0700, "it is owned by user 12345, not by this user or root"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Giving a file to another user takes root rights on Linux, so without them the test stops
        // at this assertion.
        ASSERT_EQ(::chown(path.constData(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        // A new capture for each case keeps the log lines of earlier cases out of the comparison.
        test::LogCapture log;
        if (!*c.why) {
            EXPECT_EQ(PipelineProvider::scriptURL(), ownScript());
            EXPECT_TRUE(log.messages(QStringLiteral("pipeline")).isEmpty());
            continue;
        }
        // A refused script does not stop the lookup; it falls back to the packaged one and logs
        // the reason.
        EXPECT_EQ(PipelineProvider::scriptURL(), packaged);
        EXPECT_EQ(log.messages(QStringLiteral("pipeline")),
                  QStringList{QStringLiteral("Not running %1: %2 — using the packaged lumeWard.sh").arg(ownScript(), QString::fromLatin1(c.why))});
    }
}

TEST_F(PipelineProviderTest, SelectionFollowsTheModeAndWhatIsInstalled)
{
    defaults.set(QStringLiteral("prefPipelineMode"), QStringLiteral("avfoundation"));
    auto selection = PipelineProvider::select(defaults);
    EXPECT_EQ(selection.descriptionText, QStringLiteral("AVFoundation (forced)"));
    // The selection owns the pipeline and this is only a borrowed pointer, so it is good until
    // selection is assigned again further down.
    const auto *builtIn = dynamic_cast<const AVFoundationPipeline *>(selection.pipeline.get());
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->chapterCacheFolder, QUrl::fromLocalFile(AppPrefs::appSupportFolder() + QStringLiteral("/ChapterCacheForAVFoundation")));

    defaults.set(QStringLiteral("debugPretendFFmpegMissing"), true);
    defaults.set(QStringLiteral("prefPipelineMode"), QStringLiteral("script"));
    // The text tells a mode that was asked for and could not be met from the automatic choice
    // below, although both end with the built-in pipeline.
    EXPECT_EQ(PipelineProvider::select(defaults).descriptionText, QStringLiteral("AVFoundation (script requested but unavailable)"));
    defaults.remove(QStringLiteral("prefPipelineMode"));
    EXPECT_EQ(PipelineProvider::select(defaults).descriptionText, QStringLiteral("AVFoundation"));

    defaults.remove(QStringLiteral("debugPretendFFmpegMissing"));
    // Only the remaining checks need a real ffmpeg, so the skip comes here and the ones above run
    // on any machine.
    if (!PipelineProvider::ffmpegAvailable(defaults))
        GTEST_SKIP() << "no ffmpeg installed";
    selection = PipelineProvider::select(defaults);
    // The part in brackets is the name of the folder holding the script, here the packaged Scripts
    // folder.
    EXPECT_EQ(selection.descriptionText, QStringLiteral("script: lumeWard.sh (Scripts)"));
    const auto *script = dynamic_cast<const ScriptPipeline *>(selection.pipeline.get());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->scriptURL, QUrl::fromLocalFile(AppResources::folder() + QStringLiteral("/Scripts/lumeWard.sh")));
    // The order counts, as a search path is tried from front to back.
    EXPECT_EQ(script->extraPATH,
              (QStringList{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")}));
}

TEST(PipelineProviderChapters, MovComesBeforeMp4AndNothingElseCounts)
{
    QTemporaryDir folder;
    // Leaves an empty file behind, which is enough because the lookup goes by name and not by
    // content.
    const auto touch = [&](const char *name) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch("Chapter1.mov");
    touch("Chapter1.mp4");
    touch("Chapter3.mp4");
    touch("Chapter2.avi");
    // Chapter1 exists in both formats and the .mov wins; Chapter3 has only the .mp4 and gets it;
    // Chapter2 has only an .avi, which counts as no chapter at all.
    EXPECT_EQ(PipelineProvider::chapterURL(QStringLiteral("Chapter1"), folder.path()), folder.filePath(QStringLiteral("Chapter1.mov")));
    EXPECT_EQ(PipelineProvider::chapterURL(QStringLiteral("Chapter3"), folder.path()), folder.filePath(QStringLiteral("Chapter3.mp4")));
    EXPECT_EQ(PipelineProvider::chapterURL(QStringLiteral("Chapter2"), folder.path()), std::nullopt);
}

} // namespace
