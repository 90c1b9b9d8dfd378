/*
 * Checks ScriptPipeline from two sides: the argument list it builds from a request, and what it
 * makes of a real script's exit status, files and error output. ScriptRun writes a script body
 * into a temporary folder with engine(), then compose() awaits the result or failure() catches the
 * PipelineError. The time-out and cancellation tests instead start the run, wait for a marker file
 * the script touches, and only then act on it. OutputTail is tested by itself, and
 * EnvironmentScope guards changes to the process-wide environment.
 */
#include <QuilVideoPipelineKit/OutputTail.h>
#include <QuilVideoPipelineKit/PipelineError.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include <unistd.h>

using quil::test::writeFile;

using namespace quil;
using namespace std::chrono_literals;

namespace {

QUrl file(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// Leaves every optional part out, with loop count 0 and time lapse 0.4, which the argument tests
// expect back as "0" and "0.40".
PipelineRequest plainRequest(const QString &input, const QString &output)
{
    return PipelineRequest(file(input), file(output), std::nullopt, std::nullopt, std::nullopt, std::nullopt, 30, 28,
                           std::nullopt, std::nullopt, false, 0, 0.4);
}

// A test's own composing script, with a take to compose and an output place.
class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_input = path(QStringLiteral("take.mov"));
        m_output = path(QStringLiteral("out/Master.mp4"));
        // The scripts write straight to the output path, and a shell redirection does not create
        // folders.
        QDir().mkpath(path(QStringLiteral("out")));
        writeFile(m_input, "not really a movie");
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Every call overwrites the same compose.sh, so run one engine before building the next. `set
    // -u` ends the script when it uses a variable or argument that is not set, instead of treating
    // it as empty.
    ScriptPipeline engine(const QByteArray &body)
    {
        const QString script = path(QStringLiteral("compose.sh"));
        writeFile(script, "set -u\n" + body + "\n");
        return ScriptPipeline(file(script), {});
    }

    PipelineResult compose(const ScriptPipeline &pipeline)
    {
        return test::await(pipeline.process(plainRequest(m_input, m_output), CancelToken()));
    }

    // Only a PipelineError is caught; another exception leaves the function and fails the test.
    // When nothing is thrown the failure is recorded first, and the returned error merely fills
    // the return value.
    PipelineError failure(const ScriptPipeline &pipeline)
    {
        try {
            compose(pipeline);
        } catch (const PipelineError &error) {
            return error;
        }
        ADD_FAILURE() << "the composition did not fail";
        return PipelineError::noVideoTrack();
    }

    QTemporaryDir m_dir;
    QString m_input;
    QString m_output;
};

// Sets (or, given null, removes) one environment variable and puts the old value back.
class EnvironmentScope {
public:
    // The old state is read before the change. `m_had` is needed because qgetenv gives an empty
    // array both for an unset and for an empty variable. The name is kept as a pointer, so it must
    // outlive the scope, as a literal does.
    EnvironmentScope(const char *name, const char *value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(m_name, value);
        else
            qunsetenv(m_name);
    }
    ~EnvironmentScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(ScriptPipelineArguments, PlainRequestGivesTheAlwaysOptionsOnly)
{
    const auto request = plainRequest(QStringLiteral("/in/take 1.mov"), QStringLiteral("/out/m.mp4"));
    // Later tests rely on these positions: index 5 is the thumbnail time and index 9 the time
    // lapse, as long as no overlay or square option comes between.
    const QStringList expected{"--inputFile", "/in/take 1.mov", "--outputFile", "/out/m.mp4", "--thumbnailTimeStamp", "0",
                               "--loopCount", "0", "--timeLapse", "0.40"};
    EXPECT_EQ(ScriptPipeline::arguments(request), expected);
}

TEST(ScriptPipelineArguments, EveryOptionInOrder)
{
    // The odd values show the conversions: 1280.9 by 720.2 becomes 1280x720, where rounding would
    // give 1281, and "SuperFast" becomes lower case.
    const PipelineRequest request(file("/in/t.mov"), file("/out/m.mov"), 12.5, file("/c/in tro.mp4"), file("/c/outro.mov"),
                                  QSizeF(1280.9, 720.2), 30, 28, QStringLiteral("SuperFast"), file("/c/logo.png"), true,
                                  7, 1.0);
    const QStringList expected{"--inputFile", "/in/t.mov", "--outputFile", "/out/m.mov", "--thumbnailTimeStamp", "12.5",
                               "--overlayFile", "/c/logo.png", "--square", "--loopCount", "7", "--timeLapse", "1.00",
                               "--preset", "superfast", "--outputSize", "1280x720", "--introFile", "/c/in tro.mp4",
                               "--outroFile", "/c/outro.mov"};
    EXPECT_EQ(ScriptPipeline::arguments(request), expected);
}

TEST(ScriptPipelineArguments, OptionalPartsAndNumberForms)
{
    auto request = plainRequest(QStringLiteral("/i.mov"), QStringLiteral("/o.mp4"));
    request.overlayURL = file("/logo.png");
    // This preset is present but null, unlike the absent one of plainRequest, and must still add
    // no option.
    request.preset = QString();
    const QStringList withOverlay = ScriptPipeline::arguments(request);
    // The overlay pair starts after the six leading entries. Having --loopCount right behind it
    // shows that nothing was put between.
    EXPECT_EQ(withOverlay.mid(6, 3), (QStringList{"--overlayFile", "/logo.png", "--loopCount"}));
    EXPECT_FALSE(withOverlay.contains(QStringLiteral("--preset")));
    EXPECT_FALSE(withOverlay.contains(QStringLiteral("--square")));

    struct Number {
        double thumbnail;
        double timeLapse;
        const char *thumbnailText;
        const char *timeLapseText;
    };
    // Thumbnail times have six significant digits, so 1234567 turns into 1.23457e+06. Time lapses
    // have two decimals: 0.125 is an exact tie and goes to the even 0.12, while 12.345 is stored
    // slightly above its decimal value and gives 12.35.
    const Number numbers[] = {{3, 0.4, "3", "0.40"}, {2.5, 1.0, "2.5", "1.00"}, {1234567, 0.01, "1.23457e+06", "0.01"},
                              {0.0001, 0.125, "0.0001", "0.12"}, {-1.5, 12.345, "-1.5", "12.35"}};
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.thumbnailText);
        auto r = plainRequest(QStringLiteral("/i.mov"), QStringLiteral("/o.mp4"));
        r.thumbnailTimestamp = n.thumbnail;
        r.timeLapse = n.timeLapse;
        const QStringList options = ScriptPipeline::arguments(r);
        EXPECT_EQ(options.at(5), QString::fromLatin1(n.thumbnailText));
        EXPECT_EQ(options.at(9), QString::fromLatin1(n.timeLapseText));
    }
}

TEST(ScriptPipelineArguments, NumbersIgnoreTheUsersLocale)
{
    // A German locale built for this test alone: its decimal mark is a comma.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "cannot build a German locale here";
    // glibc looks for locales in LOCPATH, so it must be set before setlocale is asked for the new
    // one.
    EnvironmentScope restore("LOCPATH", QFile::encodeName(locales.path()).constData());
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
    char probe[16];
    // Proves that the comma locale is really in force; otherwise the test could pass without
    // testing anything.
    std::snprintf(probe, sizeof probe, "%g", 2.5);

    auto request = plainRequest(QStringLiteral("/i.mov"), QStringLiteral("/o.mp4"));
    request.thumbnailTimestamp = 2.5;
    const QStringList options = ScriptPipeline::arguments(request);
    // The old locale returns before the checks, so neither they nor later tests run under the
    // comma locale.
    std::setlocale(LC_NUMERIC, previous.c_str());

    EXPECT_STREQ(probe, "2,5");
    EXPECT_EQ(options.at(5), QStringLiteral("2.5"));
    EXPECT_EQ(options.at(9), QStringLiteral("0.40"));
}

TEST(OutputTail, KeepsTheLastBytesInOrder)
{
    OutputTail tail;
    EXPECT_EQ(tail.text(), QString());
    tail.append(QByteArray());
    // One byte short of the limit plus two more is one too many, so a single 'a' drops out and the
    // text still ends in "abc".
    tail.append(QByteArray(OutputTail::kLimit - 1, 'a'));
    tail.append("bc");
    const QString text = tail.text();
    EXPECT_EQ(text.size(), OutputTail::kLimit);
    EXPECT_TRUE(text.endsWith(QStringLiteral("abc")));
    // A single piece larger than the limit must push out everything older and lose its own
    // beginning.
    tail.append(QByteArray(OutputTail::kLimit * 2, 'z'));
    EXPECT_EQ(tail.text(), QString(OutputTail::kLimit, QLatin1Char('z')));
}

TEST_F(ScriptRun, MissingInputFailsBeforeAnythingRuns)
{
    const QString marker = path(QStringLiteral("ran"));
    auto pipeline = engine("touch '" + marker.toUtf8() + "'");
    // SetUp made the input, so it is taken away here. The marker would exist only if the script
    // had run.
    QFile::remove(m_input);
    EXPECT_EQ(failure(pipeline), PipelineError::inputNotFound(file(m_input)));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(ScriptRun, MissingScriptFails)
{
    const ScriptPipeline pipeline(file(path(QStringLiteral("nowhere.sh"))), {});
    EXPECT_EQ(failure(pipeline), PipelineError::scriptNotFound(file(path(QStringLiteral("nowhere.sh")))));
}

// The arguments begin with --inputFile, the input, --outputFile and the output, so `$4` is the
// movie to write. A mismatch exits with 9 and makes compose() throw.
TEST_F(ScriptRun, SuccessReportsTheThumbnailBesideTheOutput)
{
    // The options reach the script as separate words, spaces and all.
    auto pipeline = engine(R"([ "$1" = --inputFile ] && [ "$4" = "$OUT" ] || exit 9
printf movie > "$4"; printf jpeg > "$4.jpg")");
    // Set before the run so that the script inherits it and can compare the path it was given with
    // the expected one.
    EnvironmentScope out("OUT", m_output.toUtf8().constData());
    const PipelineResult result = compose(pipeline);
    EXPECT_EQ(result, PipelineResult(file(m_output), file(m_output + QStringLiteral(".jpg")), std::nullopt));
}

TEST_F(ScriptRun, ThumbnailIsFoundIgnoringCaseAndMayBeAbsent)
{
    auto upper = engine(R"(printf movie > "$4"; printf jpeg > "$4.JPG")");
    EXPECT_EQ(compose(upper).thumbnailURL, file(m_output + QStringLiteral(".JPG")));

    // Both runs share one output folder, so the first thumbnail must go or the second run would
    // find it.
    QFile::remove(m_output + QStringLiteral(".JPG"));
    auto none = engine(R"(printf movie > "$4")");
    EXPECT_EQ(compose(none), PipelineResult(file(m_output), std::nullopt, std::nullopt));
}

// The body needs bash, for `printf -v` and the `${blanks// /é}` replacement.
TEST_F(ScriptRun, NonZeroStatusFailsWithTheLastBytesOfErrorOutput)
{
    // One byte, 50000 two-byte letters and a newline: the kept tail starts inside a letter.
    auto pipeline = engine(R"(printf x >&2
printf -v blanks '%*s' 50000 ''
printf '%s\n' "${blanks// /é}" >&2
exit 3)");
    const PipelineError error = failure(pipeline);
    EXPECT_EQ(error.kind(), PipelineError::Kind::ScriptFailed);
    EXPECT_EQ(error.exitCode(), 3);
    // The script writes 1 + 100000 + 1 = 100002 bytes. The expected tail is 32768 of them: one
    // stray second byte of a letter, shown as U+FFFD, then 16383 letters in 32766 bytes, then the
    // newline.
    const QString expected = QChar(0xFFFD) + QString(16383, QChar(0xE9)) + QLatin1Char('\n');
    EXPECT_EQ(error.standardError(), expected);
}

TEST_F(ScriptRun, ScriptThatExitsAtOnceEndsTheWait)
{
    // A process may be over before anyone waits for it, and a missed end would hang here. The
    // comparison also covers the empty error output.
    EXPECT_EQ(failure(engine("exit 5")), PipelineError::scriptFailed(5, QString()));
}

TEST_F(ScriptRun, StatusZeroWithoutOutputIsOutputMissing)
{
    // A thumbnail and text on standard output are there, but neither makes up for the missing
    // movie.
    auto pipeline = engine(R"(printf jpeg > "$4.jpg"; echo done)");
    EXPECT_EQ(failure(pipeline), PipelineError::outputMissing(file(m_output)));
}

TEST_F(ScriptRun, TrustedExtraFoldersComeBeforeTheSearchPath)
{
    QDir().mkpath(path(QStringLiteral("root")));
    QDir().mkpath(path(QStringLiteral("user")));
    QDir().mkpath(path(QStringLiteral("open")));
    const QString root = path(QStringLiteral("root"));
    // Giving a folder to another user id normally needs root rights; without them the test stops
    // here.
    ASSERT_EQ(::chown(QFile::encodeName(path(QStringLiteral("user"))).constData(), 65534, 65534), 0);
    // Qt keeps permissions as hex digits, so 0x7777 grants read, write and execute to everyone.
    QFile::setPermissions(path(QStringLiteral("open")), QFileDevice::Permissions(0x7777));
    // The script fails on purpose: the error carries its standard error, which is how the PATH it
    // saw gets back to the test.
    auto pipeline = engine(R"(printf '%s' "$PATH" >&2; exit 1)");
    // Only the first folder may reach the script. The others each break one condition: owned by
    // another user, writable by everyone, relative, or not there.
    pipeline.extraPATH = {root, path(QStringLiteral("user")), path(QStringLiteral("open")), QStringLiteral("relative/bin"),
                          path(QStringLiteral("missing"))};

    struct Case {
        const char *current;
        QString seen;
    };
    // /usr/bin and /bin are added at the end only where missing: "/opt/x:/bin" gains just
    // /usr/bin. An unset and an empty PATH both become the two standard folders.
    const Case cases[] = {{"/usr/bin:/bin", root + QStringLiteral(":/usr/bin:/bin")},
                          {nullptr, root + QStringLiteral(":/usr/bin:/bin")},
                          {"", root + QStringLiteral(":/usr/bin:/bin")},
                          {"/opt/x:/bin", root + QStringLiteral(":/opt/x:/bin:/usr/bin")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current ? c.current : "(unset)");
        EnvironmentScope scope("PATH", c.current);
        EXPECT_EQ(failure(pipeline).standardError(), c.seen);
    }
}

TEST_F(ScriptRun, HungScriptIsEndedAfterTheTimeOut)
{
    ManualClock clock;
    const QString marker = path(QStringLiteral("started"));
    // The background sleep is a process of its own that inherits the script's error output, so it
    // can hold that pipe open after the shell is gone.
    auto pipeline = engine("echo working >&2; touch '" + marker.toUtf8() + "'; sleep 600 & wait");
    pipeline.setTimeout(2h, clock);
    std::optional<PipelineError> error;
    // The lambda captures nothing and takes the pipeline and request by value, so the coroutine
    // keeps its own copies while suspended. `out` is a reference, so the variable behind it must
    // outlive the task.
    auto flow = [](ScriptPipeline p, PipelineRequest r, std::optional<PipelineError> &out) -> QCoro::Task<> {
        try {
            co_await p.process(r, CancelToken());
        } catch (const PipelineError &e) {
            out = e;
        }
    };
    auto task = flow(pipeline, plainRequest(m_input, m_output), error);
    // The marker shows that the script is running before time moves, so the limit meets a live
    // script. The manual clock then passes two hours at once.
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(marker); }));
    clock.advance(2h);
    ASSERT_TRUE(test::waitFor([&] { return error.has_value(); }));
    EXPECT_EQ(error->kind(), PipelineError::Kind::ScriptFailed);
    // 15 is the number of SIGTERM, reported in place of an exit status.
    EXPECT_EQ(error->exitCode(), 15);
    // The script's own line keeps its newline, then comes a blank line and the note, with 2 h
    // given as 7200 s.
    EXPECT_EQ(error->standardError(), QStringLiteral("working\n\n[ended after running longer than 7200 s]"));
}

TEST_F(ScriptRun, CancellationEndsTheScript)
{
    const QString marker = path(QStringLiteral("started"));
    auto pipeline = engine("touch '" + marker.toUtf8() + "'; sleep 600 & wait");
    CancelToken token;
    bool cancelled = false;
    // The token goes in by value, yet cancelling the test's own copy must reach the run. Only a
    // CancellationError sets the flag, so ending as a script failure would not pass.
    auto flow = [](ScriptPipeline p, PipelineRequest r, CancelToken t, bool &out) -> QCoro::Task<> {
        try {
            co_await p.process(r, t);
        } catch (const CancellationError &) {
            out = true;
        }
    };
    auto task = flow(pipeline, plainRequest(m_input, m_output), token, cancelled);
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(marker); }));
    token.cancel();
    // Ten seconds is far below the script's 600 second sleep, so a script that simply ran to its
    // end cannot satisfy this.
    EXPECT_TRUE(test::waitFor([&] { return cancelled; }, 10s));
}
