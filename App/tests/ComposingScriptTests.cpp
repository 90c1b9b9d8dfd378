// Our composing script, run by the script engine on real movies.
#include <QuilVideoPipelineKit/PipelineError.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QuilPlatform/MediaAsset.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quil;
using Kind = MediaAsset::TrackKind;

namespace {

// The path is fixed at build time by QUIL_COMPOSING_SCRIPT, which must be a string literal; SetUp
// checks that something exists there.
const QString kScript = QStringLiteral(QUIL_COMPOSING_SCRIPT);

QUrl file(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// The loudest sample between two times, in dB; about -91 for digital silence.
double loudestBetween(const QString &movie, double from, double to)
{
    // The range is cut on the input side, where -ss and -to are both positions in the movie. The
    // volumedetect filter reports on standard error, and the null output writes no file.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-ss"), QString::number(from),
                  QStringLiteral("-to"), QString::number(to), QStringLiteral("-i"), movie, QStringLiteral("-vn"),
                  QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return 0;
    // A line such as "max_volume: -23.1 dB" yields -23.1; without a match the result is 0, the
    // same as after a timeout.
    const auto match = QRegularExpression(QStringLiteral("max_volume: (-?[0-9.]+) dB"))
                           .match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// A take made with the ffmpeg program from `arguments` (test sources in, the
// movie's path last), for forms the shared fixtures do not make.
QString makeTake(const QString &path, QStringList arguments)
{
    QProcess ffmpeg;
    arguments.prepend(QStringLiteral("-y"));
    arguments.prepend(QStringLiteral("-nostdin"));
    arguments.append(path);
    ffmpeg.start(test::MediaFixtures::ffmpegProgram(), arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        ADD_FAILURE() << ffmpeg.readAllStandardError().right(2000).constData();
    return path;
}

// Colour changes along rows against changes along columns: the test picture's
// bars run top to bottom when it stands as filmed, across when turned.
double rowToColumnChange(const QImage &image)
{
    // Sums the brightness steps to the right-hand neighbour and to the one below, then divides
    // them. Bars running top to bottom change along the rows, so sums of 500 and 100 give 5; the
    // same picture turned gives 100 / 500 = 0.2. The loops stop one pixel short because they read
    // x + 1 and y + 1.
    double alongRows = 0;
    double alongColumns = 0;
    for (int y = 0; y + 1 < image.height(); ++y) {
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb here = image.pixel(x, y);
            alongRows += std::abs(qGray(image.pixel(x + 1, y)) - qGray(here));
            alongColumns += std::abs(qGray(image.pixel(x, y + 1)) - qGray(here));
        }
    }
    // The floor of 1.0 keeps a picture without change down its columns from dividing by zero.
    return alongRows / std::max(alongColumns, 1.0);
}

// Gives each test its own temporary folder with a lead-in, a take and a lead-out, since GoogleTest
// builds a new fixture object for each test. The composing tests take a request, change its fields
// where needed, run it through the engine and examine the masters folder, hidden names included.
class ComposingScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kScript));
        m_intro = test::MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("intro.mp4"),
            test::MovieRecipe::sized(640, 360, 1, true));
        // The take is two seconds of 320 × 240 without sound, marked as turned by 90 degrees, so
        // it stands 240 × 320 when shown.
        auto take = test::MovieRecipe::sized(320, 240, 2, false);
        take.rotationDegrees = 90;
        take.container = test::MovieRecipe::Container::QuickTime;
        m_take = test::MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("take one.mov"), take);
        // The lead-out has 25 frames a second and mono sound at 44100 Hz, while the master is
        // expected at 30 frames and 48000 Hz stereo: joining the parts needs a conversion of both.
        auto outro = test::MovieRecipe::sized(640, 360, 1, true);
        outro.frameRate = 25;
        outro.audioSampleRate = 44100;
        outro.audioChannels = 1;
        m_outro = test::MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("outro.mov"), outro);
        // Just a name so far: the folder is not created here, so composing has to make it.
        m_masters = m_dir.filePath(QStringLiteral("Masters 1"));
    }

    // Asks for a 360 × 640 master at 30 frames a second with both chapters. The request is
    // returned by value, so a test can change its own copy, such as loopCount or introURL, before
    // processing it.
    PipelineRequest request(const QString &take, const QString &output) const
    {
        return PipelineRequest(file(take), file(output), 1.0, file(m_intro), file(m_outro), QSizeF(360, 640), 30, 28,
                               QStringLiteral("superfast"), std::nullopt, false, 0, 0.4);
    }

    // Hidden entries are left out because QDir::Hidden is not given: cached chapters with a
    // leading dot do not count here.
    QStringList visibleEntries() const
    {
        return QDir(m_masters).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // The names begin with a dot, so QDir::Hidden is needed to find them; an empty list means that
    // a run left no such entry behind.
    QStringList workFolders() const
    {
        return QDir(m_masters).entryList({QStringLiteral(".lumeWard*")}, QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    QString m_intro;
    QString m_take;
    QString m_outro;
    QString m_masters;
    ScriptPipeline m_engine{file(kScript), {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")}};
};

} // namespace

TEST_F(ComposingScript, ComposesLeadInTakeAndLeadOutIntoOneMaster)
{
    const QString output = QDir(m_masters).filePath(QStringLiteral("Master 1.mp4"));
    const PipelineResult result = test::await(m_engine.process(request(m_take, output), CancelToken()), std::chrono::minutes(3));
    EXPECT_EQ(result, PipelineResult(file(output), file(output + QStringLiteral(".jpg")), std::nullopt));

    const MediaAsset master = MediaAsset::open(output);
    const auto video = master.firstTrack(Kind::Video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, QStringLiteral("h264"));
    EXPECT_EQ(video->naturalSize, QSize(360, 640));
    EXPECT_EQ(video->rotationDegrees, 0);
    EXPECT_DOUBLE_EQ(video->nominalFrameRate, 30.0);
    EXPECT_NEAR(video->timeRange.duration().seconds(), 4.0, 1.0 / 30);
    const auto audio = master.firstTrack(Kind::Audio);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, QStringLiteral("aac"));
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channelCount, 2);
    EXPECT_NEAR(master.duration().seconds(), 4.0, 1.0 / 30);

    // The chapters sound and the take, which has none, is silent; each part's
    // sound starts and ends with its pictures, to within one AAC frame (21 ms).
    EXPECT_GT(loudestBetween(output, 0.1, 0.975), -40);
    // The take lies from 1 s to 3 s; the 25 ms left off at either end is just more than an AAC
    // frame, 1024 / 48000 s = 21.3 ms.
    EXPECT_LT(loudestBetween(output, 1.025, 2.975), -80);
    EXPECT_GT(loudestBetween(output, 3.0, 3.9), -40);

    // The turned take stands upright: its bars run across the portrait frame.
    const QList<QImage> frames = test::MediaFixtures::decodeFrames(output, QSize(90, 160));
    ASSERT_EQ(frames.size(), 120);
    // At 30 frames a second the lead-in holds frames 0 to 29 and the take 30 to 89, so frame 45 is
    // well inside the take and frame 15 in the middle of the lead-in.
    const double take = rowToColumnChange(frames.at(45));
    const double intro = rowToColumnChange(frames.at(15));
    EXPECT_LT(take, 1.0);
    EXPECT_GT(intro, 2.0);
    EXPECT_LT(take * 2.5, intro) << take << " " << intro;

    // The thumbnail is the take's own picture, upright and full size.
    const MediaAsset thumbnail = MediaAsset::open(output + QStringLiteral(".jpg"));
    ASSERT_TRUE(thumbnail.firstTrack(Kind::Video));
    // The take's 320 × 240 turned upright, not the master's 360 × 640.
    EXPECT_EQ(thumbnail.firstTrack(Kind::Video)->naturalSize, QSize(240, 320));

    // The encoded chapters stay as hidden copies beside the master, and serve the next one.
    const QStringList copies = QDir(m_masters).entryList({QStringLiteral(".intro-*"), QStringLiteral(".outro-*")},
                                                         QDir::Files | QDir::Hidden);
    EXPECT_EQ(copies.size(), 2);
    EXPECT_TRUE(workFolders().isEmpty());

    // The same chapters with another file ending: .mov must give the QuickTime brand, padded to
    // four characters, and the list of hidden copies must stay the same, so no chapter was stored
    // again under a new name.
    const QString second = QDir(m_masters).filePath(QStringLiteral("Master 2.mov"));
    test::await(m_engine.process(request(m_take, second), CancelToken()), std::chrono::minutes(3));
    EXPECT_NEAR(MediaAsset::open(second).duration().seconds(), 4.0, 1.0 / 30);
    EXPECT_EQ(MediaAsset::open(second).majorBrand(), QStringLiteral("qt  "));
    EXPECT_EQ(QDir(m_masters).entryList({QStringLiteral(".intro-*"), QStringLiteral(".outro-*")}, QDir::Files | QDir::Hidden),
              copies);
}

TEST_F(ComposingScript, PicturesAndSoundThatStartApartKeepTheirOffset)
{
    // Sound from 0 s, pictures from 0.5 s to 2 s: the take lasts until its last picture.
    const QString latePictures = makeTake(
        m_dir.filePath(QStringLiteral("late pictures.mov")),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x240:r=30:d=1.5"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=660:r=48000:d=2"),
         QStringLiteral("-vf"), QStringLiteral("setpts=PTS+0.5/TB"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    // Pictures from 0 s to 2 s, sound only from 0.5 s on.
    const QString lateSound = makeTake(
        m_dir.filePath(QStringLiteral("late sound.mov")),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x240:r=30:d=2"),
         QStringLiteral("-itsoffset"), QStringLiteral("0.5"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("sine=f=660:r=48000:d=1.5"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
         QStringLiteral("aac")});

    // The sound begins half a second before the pictures, yet the take still counts 2 s, so the
    // master has 1 + 2 + 1 = 4 s in both tracks.
    const QString first = QDir(m_masters).filePath(QStringLiteral("Late pictures.mp4"));
    test::await(m_engine.process(request(latePictures, first), CancelToken()), std::chrono::minutes(3));
    const MediaAsset master = MediaAsset::open(first);
    ASSERT_TRUE(master.firstTrack(Kind::Video));
    EXPECT_NEAR(master.firstTrack(Kind::Video)->timeRange.duration().seconds(), 4.0, 0.5 / 30);
    EXPECT_NEAR(master.firstTrack(Kind::Audio)->timeRange.duration().seconds(), 4.0, 0.03);

    // The take's first half second is silent in the master too, and the lead-out keeps its place.
    const QString second = QDir(m_masters).filePath(QStringLiteral("Late sound.mp4"));
    test::await(m_engine.process(request(lateSound, second), CancelToken()), std::chrono::minutes(3));
    EXPECT_NEAR(MediaAsset::open(second).duration().seconds(), 4.0, 0.5 / 30);
    // In the master the take starts at 1 s and its sound at 1.5 s; the windows stay at least 50 ms
    // clear of these points and of the lead-out at 3 s.
    EXPECT_LT(loudestBetween(second, 1.05, 1.45), -80);
    EXPECT_GT(loudestBetween(second, 1.6, 2.9), -40);
    EXPECT_GT(loudestBetween(second, 3.05, 3.9), -40);
}

TEST_F(ComposingScript, VeryShortTakeWithTheQuickestReplays)
{
    const QString take = test::MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("short.mp4"),
        test::MovieRecipe::sized(320, 240, 0.2, true));
    const QString output = QDir(m_masters).filePath(QStringLiteral("Short.mp4"));
    // Two replays at a hundredth of 0.2 s would last 2 ms each, far less than a frame, yet a whole
    // frame is expected for each: 1 + 0.2 + 0.067 + 1 = 2.267 s.
    auto quick = request(take, output);
    quick.loopCount = 2;
    quick.timeLapse = 0.01;
    const PipelineResult result = test::await(m_engine.process(quick, CancelToken()), std::chrono::minutes(3));
    EXPECT_TRUE(result.thumbnailURL);
    // Lead-in, the take's six frames, a frame for each replay, lead-out.
    const auto video = MediaAsset::open(output).firstTrack(Kind::Video);
    ASSERT_TRUE(video);
    EXPECT_NEAR(video->timeRange.duration().seconds(), 1.0 + 6.0 / 30 + 2.0 / 30 + 1.0, 0.5 / 30);
}

// A take stopped as soon as it began holds a single picture: it still makes a
// master, with that picture as its thumbnail.
TEST_F(ComposingScript, ATakeOfOnePictureStillMakesAMasterAndItsThumbnail)
{
    // 1/15 s at 15 frames a second is exactly one picture.
    auto recipe = test::MovieRecipe::sized(320, 240, 1.0 / 15, true);
    recipe.frameRate = 15;
    const QString take = test::MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("one.mp4"), recipe);
    const QString output = QDir(m_masters).filePath(QStringLiteral("One.mp4"));
    const PipelineResult result = test::await(m_engine.process(request(take, output), CancelToken()), std::chrono::minutes(3));
    ASSERT_TRUE(result.thumbnailURL);
    EXPECT_GT(QFileInfo(result.thumbnailURL->toLocalFile()).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(output));
}

TEST_F(ComposingScript, ReplaysAndOverlayLengthenTheTake)
{
    const QString overlay = m_dir.filePath(QStringLiteral("logo.png"));
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 255, 128));
    ASSERT_TRUE(logo.save(overlay));
    const QString output = QDir(m_masters).filePath(QStringLiteral("Looped.mp4"));
    auto looped = request(m_take, output);
    // Without a lead-in and with a lead-out path that leads nowhere, the take and its replays
    // remain: 2 + 2 × (2 × 0.5) = 4 s.
    looped.introURL.reset();
    looped.outroURL = file(m_dir.filePath(QStringLiteral("missing outro.mov")));
    looped.overlayURL = file(overlay);
    looped.overlayIsSquare = true;
    looped.loopCount = 2;
    looped.timeLapse = 0.5;
    test::await(m_engine.process(looped, CancelToken()), std::chrono::minutes(3));
    // The take, then two replays at half its length; the missing lead-out is left out.
    EXPECT_NEAR(MediaAsset::open(output).duration().seconds(), 4.0, 1.0 / 30);
}

TEST_F(ComposingScript, FailureLeavesNothingUnderTheFinalNames)
{
    const QString corrupt = m_dir.filePath(QStringLiteral("corrupt.mov"));
    QFile bytes(corrupt);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write(QByteArray(8192, '\x42'));
    bytes.close();

    const QString output = QDir(m_masters).filePath(QStringLiteral("Master.mp4"));
    // Caught by hand rather than with EXPECT_THROW, so that the error's kind, exit code and
    // standard error can be checked; FAIL reports a run that throws nothing.
    try {
        test::await(m_engine.process(request(corrupt, output), CancelToken()), std::chrono::minutes(3));
        FAIL() << "a corrupt take was composed";
    } catch (const PipelineError &error) {
        EXPECT_EQ(error.kind(), PipelineError::Kind::ScriptFailed);
        EXPECT_EQ(error.exitCode(), 1);
        EXPECT_TRUE(error.standardError().contains(QStringLiteral("corrupt.mov"))) << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".jpg")));
    EXPECT_TRUE(visibleEntries().isEmpty());
    EXPECT_TRUE(workFolders().isEmpty());

    // A lead-in that breaks half way fails the whole master the same way.
    const QString brokenIntro = m_dir.filePath(QStringLiteral("broken intro.mp4"));
    // The copy is cut, not the fixture's lead-in, because the last part of this test composes with
    // the intact one again.
    QFile::copy(m_intro, brokenIntro);
    QFile cut(brokenIntro);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    auto withBrokenIntro = request(m_take, output);
    withBrokenIntro.introURL = file(brokenIntro);
    EXPECT_THROW(test::await(m_engine.process(withBrokenIntro, CancelToken()), std::chrono::minutes(3)), PipelineError);
    EXPECT_TRUE(visibleEntries().isEmpty());
    EXPECT_TRUE(workFolders().isEmpty());

    // A folder under the master's name is refused, not filled.
    ASSERT_TRUE(QDir().mkpath(output));
    // The take and the chapters are intact here, so the refusal comes from the folder at the
    // output path. It must stay empty: a file moved onto a folder's name could otherwise end up
    // inside it.
    EXPECT_THROW(test::await(m_engine.process(request(m_take, output), CancelToken()), std::chrono::minutes(3)),
                 PipelineError);
    EXPECT_TRUE(QDir(output).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".jpg")));
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(ComposingScript, RefusesOptionsOutOfOrder)
{
    // Runs the script directly, without the engine, because the point is the order of its own
    // options: --outputFile comes before --inputFile. The exit code is read after the wait has
    // succeeded.
    QProcess script;
    script.start(QStringLiteral("/bin/bash"), {kScript, QStringLiteral("--outputFile"), QStringLiteral("/tmp/x.mp4"),
                                               QStringLiteral("--inputFile"), m_take});
    ASSERT_TRUE(script.waitForFinished(30000));
    EXPECT_NE(script.exitCode(), 0);
    EXPECT_TRUE(script.readAllStandardError().contains("out of order"));
}
