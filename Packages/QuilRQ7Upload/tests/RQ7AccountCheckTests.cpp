/*
 * Runs the account check against a local HTTP server and steps a manual clock through its waits.
 * Each test gets its own fixture, whose server answers from status and body and whose callbacks
 * collect log lines and results. A run asks the server, then holds its answer until 700 ms of
 * clock time have passed, so tests wait for the answer in real time and only then advance the
 * clock. The same clock drives the 1.5 s settling of changed settings and the 30 s retry.
 */
#include "QuilRQ7Upload/RQ7AccountCheck.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace quil;
using namespace std::chrono_literals;
using State = RQ7AccountCheck::State;

namespace {

// The account check against a real local server on a manual clock.
struct CheckFixture {
    test::HttpServer server;
    ManualClock clock;
    RQ7UploadConfig config;
    QStringList lines;
    QList<State> results;
    // Loaded anew for each request, so a test can change the server's answer between runs.
    std::atomic<int> status{200};
    // Read by the same handler but not atomic, so it is set before a run starts.
    QByteArray body = "<r><event>Summer Fair</event></r>";
    std::unique_ptr<RQ7AccountCheck> check;

    CheckFixture()
    {
        config.baseURL = QUrl(server.baseUrl());
        config.account = QStringLiteral("acct");
        config.locationID = QStringLiteral("LOC1");
        server.respond(QStringLiteral("GET"), QStringLiteral("/account/authorize"), [this](const auto &) {
            return test::HttpServer::Response{status.load(), body, "text/xml", {}, {}};
        });
        RQ7AccountCheck::Options options;
        options.clock = &clock;
        // The check gets a function, not a fixed config, so edits to config after construction
        // reach it. That is what the tests of changed settings rely on.
        check = std::make_unique<RQ7AccountCheck>(
            [this] { return config; }, [this](RQ7UploadLogLevel, const QString &line) { lines << line; }, options);
        check->setOnResult([this](const State &state) { results << state; });
    }
    ~CheckFixture()
    {
        // The check's callbacks use config, lines and results, so it ends while they still exist.
        check.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // The run in flight has its answer and waits out the least checking time.
    bool answered() { return test::waitFor([&] { return clock.sleeperCount() > 0; }); }
    // Lets the run that has its answer end.
    void finish()
    {
        // The order matters: if the clock moved before the answer came, the wait would begin at
        // the later time and the run would stay open.
        ASSERT_TRUE(answered());
        clock.advance(700ms);
    }
};

TEST(RQ7AccountCheck, AnswersBecomeStates)
{
    // Status and body together pick the state. A 200 is valid even without an event, a 401 or 403
    // is invalid with the msg text or a default reason, and a 500 counts as unreachable.
    struct Case { int status; const char *body; State expected; const char *log; };
    const Case cases[] = {
        {200, "<r><event>  Fish &amp; Chips </event></r>", State::valid(QStringLiteral("Fish & Chips")),
         "valid, event \"Fish & Chips\""},
        {200, "<r/>", State::valid(QString()), "valid, event \"\""},
        {403, "<r/>", State::invalid(QStringLiteral("not recognised")), "NOT recognised (not recognised)"},
        {401, "<r><msg>unknown location</msg></r>", State::invalid(QStringLiteral("unknown location")),
         "NOT recognised (unknown location)"},
        {500, "oops", State::unreachable(QStringLiteral("server answered 500")),
         "can't reach server (server answered 500) — retry in 30 s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        CheckFixture f;
        f.status = c.status;
        f.body = c.body;
        EXPECT_EQ(f.check->state(), State());
        f.check->run();
        EXPECT_TRUE(f.check->isChecking());
        f.finish();
        EXPECT_FALSE(f.check->isChecking());
        EXPECT_EQ(f.check->state(), c.expected);
        // Comparing the whole list also proves that the result is reported once per run.
        EXPECT_EQ(f.results, QList<State>{c.expected});
        EXPECT_EQ(f.lines, QStringList{QStringLiteral("Account acct / LOC1 @ 127.0.0.1: ") + QString::fromUtf8(c.log)});
    }
}

TEST(RQ7AccountCheck, TheAuthorizeAddressEncodesTheAccountAndLocation)
{
    // The two trailing slashes of the base collapse into one. The plus sign must become %2B,
    // because a bare + in a query is commonly read as a space.
    const auto url = RQ7AccountCheck::authorizeURL(QUrl(QStringLiteral("https://rq7.example/api//")),
                                                   QStringLiteral("Fish & Chips"), QStringLiteral("L=1+2?#"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              QStringLiteral("https://rq7.example/api/account/authorize?photographer=Fish%20%26%20Chips"
                             "&locationid=L%3D1%2B2%3F%23"));

    // The same account goes through a real request, to show that the server decodes it back to the
    // original text.
    CheckFixture f;
    f.config.account = QStringLiteral("Fish & Chips");
    f.check->run();
    f.finish();
    ASSERT_EQ(f.server.requestCount(), 1);
    EXPECT_EQ(f.server.requests().first().query.value(QStringLiteral("photographer")), QStringLiteral("Fish & Chips"));
}

TEST(RQ7AccountCheck, EmptySettingsAndPlainHttpElsewhereAreInvalidWithoutTraffic)
{
    CheckFixture f;
    f.config.locationID.clear();
    f.check->run();
    // No request goes out, so there is no answer to wait for. The 700 ms still apply: 699 ms leave
    // the run open and one more ends it.
    f.clock.advance(699ms);
    EXPECT_TRUE(f.check->isChecking());
    f.clock.advance(1ms);
    EXPECT_EQ(f.check->state(), State::invalid(QStringLiteral("account or location is empty")));

    f.config.locationID = QStringLiteral("LOC1");
    f.config.baseURL = QUrl(QStringLiteral("http://rq7.example/"));
    f.check->checkNow();
    f.clock.advance(700ms);
    EXPECT_EQ(f.check->state(), State::invalid(QStringLiteral("the server address must begin with https://")));
    EXPECT_EQ(f.server.requestCount(), 0);
}

TEST(RQ7AccountCheck, ChecksSettleAndOnlyChangedSettingsAreChecked)
{
    CheckFixture f;
    f.check->run();
    f.finish();
    ASSERT_EQ(f.server.requestCount(), 1);

    f.check->check(); // unchanged: nothing
    // Counted from here, "b" is checked at 400 ms and "c" at 800 ms. A check for "b" alone would
    // start at 1900 ms, but "c" restarts the wait, so nothing runs at 2299 ms and the check starts
    // at 2300 ms.
    f.clock.advance(400ms);
    f.config.account = QStringLiteral("b");
    f.check->check();
    f.clock.advance(400ms);
    f.config.account = QStringLiteral("c");
    f.check->check();
    f.clock.advance(1499ms);
    EXPECT_FALSE(f.check->isChecking());
    f.clock.advance(1ms);
    EXPECT_TRUE(f.check->isChecking());
    f.finish();
    // One request for the first run and one for "c"; "b" was never asked about.
    EXPECT_EQ(f.server.requestCount(), 2);
    EXPECT_EQ(f.server.requests().last().query.value(QStringLiteral("photographer")), QStringLiteral("c"));

    // checkNow always checks.
    f.check->checkNow();
    f.finish();
    EXPECT_EQ(f.server.requestCount(), 3);
}

TEST(RQ7AccountCheck, AnAnswerForSettingsChangedMeanwhileIsDropped)
{
    CheckFixture f;
    f.check->run();
    // The answer for the old account has to be in before the setting changes, or the run would not
    // hold a stale one.
    ASSERT_TRUE(f.answered());
    f.config.account = QStringLiteral("newer");
    f.clock.advance(700ms);
    EXPECT_EQ(f.check->state(), State()); // still checking: nothing accepted
    EXPECT_TRUE(f.results.isEmpty());
    EXPECT_TRUE(f.lines.isEmpty());
    // Dropping the answer starts the settling time afresh: the second request goes out 1499 + 1 ms
    // later.
    f.clock.advance(1499ms);
    EXPECT_EQ(f.server.requestCount(), 1);
    f.clock.advance(1ms);
    f.finish();
    EXPECT_EQ(f.server.requestCount(), 2);
    EXPECT_EQ(f.check->state(), State::valid(QStringLiteral("Summer Fair")));
    EXPECT_EQ(f.check->event(), QStringLiteral("Summer Fair"));
}

TEST(RQ7AccountCheck, AnUnreachableServiceIsTriedEveryThirtySecondsWithOneLogLine)
{
    CheckFixture f;
    f.status = 500;
    f.check->run();
    f.finish();
    // The retry wait starts when a run ends, so each round must finish its run. With retry = 2,
    // one request is on record after 29 s and two after the thirtieth second.
    for (int retry = 2; retry <= 3; ++retry) {
        f.clock.advance(29s);
        EXPECT_EQ(f.server.requestCount(), retry - 1);
        f.clock.advance(1s);
        f.finish();
        EXPECT_EQ(f.server.requestCount(), retry);
    }
    // Each of the three failures reports a result, but repeats of the same failure add no log
    // line.
    EXPECT_EQ(f.lines.size(), 1);
    EXPECT_EQ(f.results.size(), 3);

    // Once it answers, the retries stop.
    f.status = 200;
    f.clock.advance(30s);
    f.finish();
    EXPECT_EQ(f.check->state().kind, State::Kind::Valid);
    // Four retry periods pass without a fifth request.
    f.clock.advance(120s);
    EXPECT_EQ(f.server.requestCount(), 4);
}

} // namespace
