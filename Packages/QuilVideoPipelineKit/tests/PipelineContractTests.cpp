/*
 * Checks the value semantics of the pipeline's request, result and error types: what construction
 * stores, what equality distinguishes, and how errors turn into text. The paths serve only as
 * values to build URLs from, and the tests neither open them nor run a pipeline. Two helpers build
 * URLs and a baseline request, which the tests vary one field at a time. The tests share no
 * mutable state, so they can run in any order.
 */
#include <QuilVideoPipelineKit/PipelineError.h>
#include <QuilVideoPipelineKit/PipelineRequest.h>
#include <QuilVideoPipelineKit/PipelineResult.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace quil;

namespace {

QUrl file(const char *path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// Both defaults lie inside the accepted ranges, so construction keeps them as they are and two
// calls without arguments yield equal requests.
PipelineRequest request(qint64 loopCount = 0, double timeLapse = 0.4, std::optional<double> thumbnail = std::nullopt)
{
    return PipelineRequest(file("/in/take.mov"), file("/out/master.mp4"), thumbnail, std::nullopt, std::nullopt,
                           std::nullopt, 30, 28, QStringLiteral("superfast"), std::nullopt, false, loopCount, timeLapse);
}

} // namespace

TEST(PipelineRequest, StoresEveryFieldInOrder)
{
    // Neighbouring arguments of the same type get different values, such as 25 and 23, so a
    // swapped pair would fail. Loop count 3 and time lapse 0.5 are in range, so clamping cannot
    // hide a storage error.
    const PipelineRequest r(file("/a/in.mov"), file("/a/out.mov"), 2.5, file("/c/intro.mp4"), file("/c/outro.mp4"),
                            QSizeF(1920, 1080), 25, 23, QStringLiteral("Fast"), file("/c/logo.png"), true, 3, 0.5);
    EXPECT_EQ(r.inputURL, file("/a/in.mov"));
    EXPECT_EQ(r.outputURL, file("/a/out.mov"));
    EXPECT_EQ(r.thumbnailTimestamp, 2.5);
    EXPECT_EQ(r.introURL, file("/c/intro.mp4"));
    EXPECT_EQ(r.outroURL, file("/c/outro.mp4"));
    EXPECT_EQ(r.outputSize, QSizeF(1920, 1080));
    EXPECT_EQ(r.frameRate, 25);
    EXPECT_EQ(r.compression, 23);
    EXPECT_EQ(r.preset, QStringLiteral("Fast"));
    EXPECT_EQ(r.overlayURL, file("/c/logo.png"));
    EXPECT_TRUE(r.overlayIsSquare);
    EXPECT_EQ(r.loopCount, 3);
    EXPECT_EQ(r.timeLapse, 0.5);
}

TEST(PipelineRequest, ConstructionClampsLoopCountAndTimeLapse)
{
    struct Case {
        qint64 loopCount;
        qint64 storedLoopCount;
        double timeLapse;
        double storedTimeLapse;
    };
    // Loop counts are held to 0..99 and time lapse to 0.01..1.0, with the limits themselves kept.
    // NaN must become 0.01: it compares false with both bounds, so a plain min/max comparison
    // could let it through.
    const Case cases[] = {{-5, 0, 0, 0.01}, {150, 99, 2.5, 1.0}, {99, 99, 0.4, 0.4}, {0, 0, 0.01, 0.01},
                          {7, 7, std::nan(""), 0.01}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loopCount);
        const auto r = request(c.loopCount, c.timeLapse);
        EXPECT_EQ(r.loopCount, c.storedLoopCount);
        EXPECT_EQ(r.timeLapse, c.storedTimeLapse);
    }
}

TEST(PipelineRequest, AssigningStoresTheValueUnchanged)
{
    // Limits apply at construction only; later writes to the fields keep out-of-range values such
    // as 500 and 3.
    auto r = request();
    r.loopCount = 500;
    r.timeLapse = 3;
    EXPECT_EQ(r.loopCount, 500);
    EXPECT_EQ(r.timeLapse, 3);
}

TEST(PipelineRequest, EqualityLooksAtEveryFieldExactly)
{
    EXPECT_EQ(request(), request());
    // A thumbnail at timestamp 0.0 is a real request and must differ from having none.
    EXPECT_NE(request(0, 0.4, std::nullopt), request(0, 0.4, 0.0));
    EXPECT_NE(request(1), request(2));

    auto sized = request();
    sized.outputSize = QSizeF(1280, 720);
    auto nearly = sized;
    // QSizeF's own == is fuzzy and would treat these widths as equal, since they differ by only
    // about 1e-10. Request equality therefore has to compare width and height exactly.
    nearly.outputSize = QSizeF(1280.0000000001, 720);
    EXPECT_NE(sized, nearly);
    EXPECT_NE(sized, request());

    auto withPreset = request();
    withPreset.preset.reset();
    EXPECT_NE(withPreset, request());
    auto square = request();
    square.overlayIsSquare = true;
    EXPECT_NE(square, request());
}

TEST(PipelineResult, ThumbnailOrItsError)
{
    const PipelineResult failed(file("/out/m.mp4"), std::nullopt, QStringLiteral("exportFailed(\"thumbnail write failed\")"));
    EXPECT_FALSE(failed.thumbnailURL);
    EXPECT_TRUE(failed.thumbnailError);
    const PipelineResult good(file("/out/m.mp4"), file("/out/m.mp4.jpg"), std::nullopt);
    EXPECT_EQ(good.thumbnailURL, file("/out/m.mp4.jpg"));
    EXPECT_FALSE(good.thumbnailError);
    EXPECT_NE(failed, good);
    EXPECT_EQ(good, PipelineResult(file("/out/m.mp4"), file("/out/m.mp4.jpg"), std::nullopt));
}

TEST(PipelineError, EqualityComparesCaseAndPayload)
{
    EXPECT_NE(PipelineError::scriptFailed(1, QStringLiteral("a")), PipelineError::scriptFailed(2, QStringLiteral("a")));
    EXPECT_NE(PipelineError::scriptFailed(1, QStringLiteral("a")), PipelineError::scriptFailed(1, QStringLiteral("b")));
    EXPECT_EQ(PipelineError::scriptFailed(1, QStringLiteral("a")), PipelineError::scriptFailed(1, QStringLiteral("a")));
    EXPECT_NE(PipelineError::inputNotFound(file("/a")), PipelineError::inputNotFound(file("/b")));
    // The same URL under a different kind must still compare unequal.
    EXPECT_NE(PipelineError::inputNotFound(file("/a")), PipelineError::outputMissing(file("/a")));
    EXPECT_NE(PipelineError::inputNotFound(file("/a")), PipelineError::scriptNotFound(file("/a")));
    EXPECT_EQ(PipelineError::noVideoTrack(), PipelineError::noVideoTrack());
    EXPECT_NE(PipelineError::exportFailed(QStringLiteral("x")), PipelineError::exportFailed(QStringLiteral("y")));
    EXPECT_EQ(PipelineError::exportFailed(QStringLiteral("x")).kind(), PipelineError::Kind::ExportFailed);
}

TEST(PipelineError, PlainTextualForm)
{
    struct Case {
        PipelineError error;
        const char *text;
    };
    // URLs appear percent-encoded, so a space becomes %20, while string payloads are quoted with
    // quotes, newlines and backslashes escaped. An error without payload is just its name, with no
    // parentheses.
    const Case cases[] = {
        {PipelineError::inputNotFound(file("/in/take one.mov")), "inputNotFound(file:///in/take%20one.mov)"},
        {PipelineError::scriptNotFound(file("/s/lumeWard.sh")), "scriptNotFound(file:///s/lumeWard.sh)"},
        {PipelineError::scriptFailed(3, QStringLiteral("bad \"x\"\nend\\")),
         "scriptFailed(exitCode: 3, stderr: \"bad \\\"x\\\"\\nend\\\\\")"},
        {PipelineError::exportFailed(QStringLiteral("reader: ?")), "exportFailed(\"reader: ?\")"},
        {PipelineError::outputMissing(file("/out/m.mp4")), "outputMissing(file:///out/m.mp4)"},
        {PipelineError::noVideoTrack(), "noVideoTrack"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.text(), QString::fromUtf8(c.text));
        // what() returns a C string, so its characters are compared rather than its pointer; it
        // must match text() exactly.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}
