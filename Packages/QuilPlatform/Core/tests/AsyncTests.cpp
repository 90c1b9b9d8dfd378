/*
 * Exercises the coroutine layer: sleeps on a real or hand-driven clock, background work, joined
 * tasks, the serial and media executors, task ownership and one-shot completions. A QCoro task
 * runs eagerly up to its first suspension, so calling a flow already puts its sleep in place
 * before the test cancels a token or advances the clock. Flows report through references to the
 * test's locals, which must therefore outlive them. Where only a ManualClock drives the timing,
 * results are checked straight after advance(); where threads or cancellation are involved, the
 * tests use waitFor() or await() with real time.
 */
#include <QuilPlatform/Async.h>
#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/MediaExecutor.h>
#include <QuilPlatform/SerialExecutor.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// The token is copied into the coroutine frame, but the clock is held by reference, so the clock
// must outlive the returned task.
QCoro::Task<int> sleepThenReturn(std::chrono::milliseconds delay, int value, CancelToken token, Clock &clock)
{
    co_await sleepFor(delay, token, clock);
    co_return value;
}

// Fails only once the delay has passed, so the clock decides when the error appears. If the sleep
// itself throws, that exception leaves the task instead of "boom".
QCoro::Task<> sleepThenFail(std::chrono::milliseconds delay, CancelToken token, Clock &clock)
{
    co_await sleepFor(delay, token, clock);
    throw std::runtime_error("boom");
}

} // namespace

TEST(Async, CancelledSleepWakesAtOnceAndThrows)
{
    CancelToken token;
    bool threw = false;
    bool done = false;
    // The state goes in as parameters, not captures: parameters live in the coroutine frame, while
    // captures stay in the closure object and dangle if it dies before the coroutine ends.
    auto flow = [](CancelToken t, bool &threw, bool &done) -> QCoro::Task<> {
        try {
            co_await sleepFor(1h, t);
        } catch (const CancellationError &) {
            threw = true;
        }
        // Set whether or not the sleep threw, so the wait below ends either way and `threw` alone
        // tells which path was taken.
        done = true;
    };
    auto task = flow(token, threw, done);
    const auto started = std::chrono::steady_clock::now();
    // The flow holds its own copy of the token, so this works only because copies share one
    // cancelled state.
    token.cancel();
    ASSERT_TRUE(test::waitFor([&] { return done; }, 5s));
    EXPECT_TRUE(threw);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    // An already cancelled token refuses to sleep at all.
    EXPECT_THROW(test::await(sleepFor(1h, token)), CancellationError);
}

// Only the lower bound is checked, because a loaded machine may wake the sleeper much later than
// 50 ms.
TEST(Async, SystemSleepWaitsAboutItsDuration)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test::await(sleepThenReturn(50ms, 7, CancelToken(), Clock::system())), 7);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
}

// Deadlines are 300, 100 and 200 ms for ids 1, 2 and 3. Advancing to 150 wakes only 2; advancing
// on to 1150 passes both others in one step, and they must still wake by deadline, 3 before 1, not
// in the order they went to sleep.
TEST(Async, ManualClockWakesSleepersInDeadlineOrderWhenAdvanced)
{
    ManualClock clock;
    std::vector<int> woke;
    auto flow = [](int id, std::chrono::milliseconds d, ManualClock &c, std::vector<int> &out) -> QCoro::Task<> {
        co_await sleepFor(d, CancelToken(), c);
        out.push_back(id);
    };
    auto a = flow(1, 300ms, clock, woke);
    auto b = flow(2, 100ms, clock, woke);
    auto c = flow(3, 200ms, clock, woke);
    EXPECT_EQ(clock.sleeperCount(), 3);

    const auto wallBefore = clock.now();
    clock.advance(150ms);
    EXPECT_EQ(woke, std::vector<int>({2}));
    clock.advance(1s);
    EXPECT_EQ(woke, std::vector<int>({2, 3, 1}));
    EXPECT_EQ(clock.sleeperCount(), 0);
    // The clock's own time moves by exactly the sum of the steps, 150 + 1000 ms, however little
    // real time has passed.
    EXPECT_EQ(wallBefore.msecsTo(clock.now()), 1150);
}

TEST(Async, ManualClockSleepIsCancellable)
{
    ManualClock clock;
    CancelToken token;
    bool cancelled = false;
    auto flow = [](ManualClock &c, CancelToken t, bool &out) -> QCoro::Task<> {
        try {
            co_await sleepFor(10s, t, c);
        } catch (const CancellationError &) {
            out = true;
        }
    };
    auto task = flow(clock, token, cancelled);
    token.cancel();
    ASSERT_TRUE(test::waitFor([&] { return cancelled; }));
    // Cancelling also takes the sleeper off the clock. The clock was never advanced, so nothing
    // else could have emptied it.
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST(Async, RunInBackgroundRunsOffMainAndResumesOnMain)
{
    auto *main = QThread::currentThread();
    auto flow = [](QThread *main) -> QCoro::Task<std::pair<bool, bool>> {
        QThread *worker = co_await runInBackground([] { return QThread::currentThread(); });
        // Evaluated after the co_await, so currentThread() here names the thread the coroutine was
        // resumed on. The pointers are only compared.
        co_return std::pair{worker != main, QThread::currentThread() == main};
    };
    const auto [offMain, backOnMain] = test::await(flow(main));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(backOnMain);

    // An exception thrown on the worker is carried over and rethrown to the awaiting side with its
    // type kept.
    EXPECT_THROW(test::await(runInBackground([]() -> int { throw std::runtime_error("x"); })), std::runtime_error);
}

// The second task ends at 100 ms and the first at 300. After 200 ms one is still asleep, so
// whenAll holds back; at 400 both have ended. Results follow the position in the vector, giving
// {1, 2} although 2 finished first.
TEST(Async, WhenAllWaitsForTheSlowestAndKeepsOrder)
{
    ManualClock clock;
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(sleepThenReturn(300ms, 1, CancelToken(), clock));
    tasks.push_back(sleepThenReturn(100ms, 2, CancelToken(), clock));
    bool finished = false;
    std::vector<int> results;
    auto collect = [](std::vector<QCoro::Task<int>> t, bool &done, std::vector<int> &out) -> QCoro::Task<> {
        out = co_await whenAll(std::move(t));
        done = true;
    };
    auto all = collect(std::move(tasks), finished, results);
    // Sleepers on the advancing thread run before advance() returns.
    clock.advance(200ms);
    EXPECT_FALSE(finished);
    clock.advance(200ms);
    ASSERT_TRUE(finished);
    EXPECT_EQ(results, std::vector<int>({1, 2}));
}

// The first task fails at 100 ms while the second sleeps until 500. At 200 ms the error exists but
// is withheld; at 600 ms both have ended and it is rethrown. No task is thus left running behind a
// caller that has already seen the failure.
TEST(Async, WhenAllRethrowsOnlyAfterEveryTaskEnded)
{
    ManualClock clock;
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(sleepThenFail(100ms, CancelToken(), clock));
    tasks.push_back(sleepFor(500ms, CancelToken(), clock));
    bool failed = false;
    auto collect = [](std::vector<QCoro::Task<>> t, bool &out) -> QCoro::Task<> {
        try {
            co_await whenAll(std::move(t));
        } catch (const std::runtime_error &) {
            out = true;
        }
    };
    auto all = collect(std::move(tasks), failed);
    clock.advance(200ms);
    EXPECT_FALSE(failed);
    clock.advance(400ms);
    EXPECT_TRUE(failed);
}

TEST(SerialExecutor, RunsJobsOneAtATimeInOrder)
{
    SerialExecutor executor(QStringLiteral("test.serial"));
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::vector<int> order; // touched only on the worker
    for (int i = 0; i < 50; ++i) {
        executor.post([&, i] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            order.push_back(i);
            // Keeps each job alive for a moment, so that jobs running in parallel would overlap
            // and raise maxRunning above 1.
            QThread::usleep(100);
            --running;
        });
    }
    // run() queues behind the 50 posted jobs, so its result also proves they are done. The vector
    // is copied on the worker, which is why it needs no lock.
    const auto result = test::await(executor.run([&] { return order; }));
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(maxRunning.load(), 1);

    // isCurrent() depends on the calling thread: true inside a job of this executor, false from
    // the test's thread.
    EXPECT_TRUE(test::await(executor.run([&] { return executor.isCurrent(); })));
    EXPECT_FALSE(executor.isCurrent());
    EXPECT_THROW(test::await(executor.run([]() -> int { throw std::logic_error("bad"); })), std::logic_error);
}

TEST(AsyncTask, DestructionCancelsTheFlow)
{
    // Declared outside the inner scope because the flow writes to it after the owner's destruction
    // has begun.
    bool cancelled = false;
    auto flow = [](CancelToken token, bool &out) -> QCoro::Task<> {
        try {
            co_await sleepFor(1h, token);
        } catch (const CancellationError &) {
            out = true;
        }
    };
    {
        AsyncTask owner;
        owner.start([&](CancelToken token) { return flow(token, cancelled); });
        EXPECT_TRUE(owner.isRunning());
    }
    // Waits instead of checking at once, so the flow may finish after the destructor has returned.
    EXPECT_TRUE(test::waitFor([&] { return cancelled; }));
}

namespace {

// Ends in one of two exceptions after the same delay, so the cases below differ only in the type
// thrown and in whether the owner was cancelled.
QCoro::Task<> failAfter(std::chrono::milliseconds delay, CancelToken token, Clock &clock, bool cancellation)
{
    co_await sleepFor(delay, token, clock);
    if (cancellation)
        throw CancellationError();
    throw std::runtime_error("reader broke");
}

} // namespace

// An error reaches the handler only if it is not a CancellationError and the owner was not
// cancelled before. The third case throws an ordinary runtime_error, yet stays silent because of
// the earlier cancel().
TEST(AsyncTask, ReportsAFailureToItsOwnerButNotACancellation)
{
    struct Case {
        const char *name;
        bool cancellation;
        bool cancelFirst;
        bool reported;
    };
    constexpr Case kCases[] = {
        {"failure", false, false, true},
        {"cancellation thrown", true, false, false},
        {"failure after cancel", false, true, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        // An optional tells a handler that never ran from one that was given an empty description.
        std::optional<QString> reported;
        AsyncTask owner;
        // Not cancellable by its token, so it throws even after cancel().
        owner.start([&](CancelToken) { return failAfter(10ms, CancelToken(), clock, c.cancellation); },
            [&](std::exception_ptr error) { reported = AsyncTask::describe(error); });
        if (c.cancelFirst)
            owner.cancel();
        clock.advance(20ms);
        ASSERT_TRUE(test::waitFor([&] { return clock.sleeperCount() == 0 && !owner.isRunning(); }, 5s));
        // Lets a report still queued on the event loop arrive, so that a missing one is not just a
        // matter of looking too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(reported.has_value(), c.reported);
        if (c.reported) {
            EXPECT_EQ(*reported, QStringLiteral("reader broke"));
        }
    }
}

namespace {

// A job that holds its thread until released, as a long encode does.
struct Gate {
    // Guards both `started` and `open`.
    std::mutex mutex;
    // Serves two kinds of waiter, the held jobs and the test counting them, so every change must
    // use notify_all(); notify_one() could wake the wrong kind.
    std::condition_variable changed;
    int started = 0;
    bool open = false;

    void hold()
    {
        std::unique_lock lock(mutex);
        // Counted before blocking, so waitStarted() sees jobs that are inside the gate and
        // occupying their threads.
        ++started;
        changed.notify_all();
        // The predicate covers spurious wakeups and a gate that was opened before this job
        // arrived.
        changed.wait(lock, [this] { return open; });
    }
    // Returns false after 10 s, so a pool that starts too few jobs fails the test instead of
    // hanging it.
    bool waitStarted(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return started >= count; });
    }
    int startedCount()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    // The gate stays open from here on: later calls to hold() count themselves and pass straight
    // through.
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

// Fills the shared media pool with held jobs, then asks for background work. That can finish only
// if runInBackground() does not depend on a free media thread.
TEST(MediaExecutor, ShortReadsGetThroughWhileEveryMediaThreadIsBusy)
{
    auto &media = MediaExecutor::shared();
    ASSERT_GE(media.maxThreadCount(), 2);
    Gate gate;
    std::vector<QCoro::Task<>> encodes;
    for (int i = 0; i < media.maxThreadCount(); ++i)
        encodes.push_back(runMediaWork([&gate] { gate.hold(); }));
    ASSERT_TRUE(gate.waitStarted(media.maxThreadCount()));

    const auto started = std::chrono::steady_clock::now();
    bool read = false;
    // A failure here is recorded without leaving the test, so release() below is still reached and
    // the shared threads are freed.
    EXPECT_NO_THROW(read = test::await(runInBackground([] { return true; }), 5s));
    EXPECT_TRUE(read);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(gate.startedCount(), media.maxThreadCount()); // the media jobs are still held

    gate.release();
    // The jobs refer to the local gate, so all of them must end before it goes out of scope.
    EXPECT_NO_THROW(test::await(whenAll(std::move(encodes))));
}

TEST(MediaExecutor, JobsBeyondTheBoundWaitTheirTurn)
{
    Gate gate;
    std::atomic<bool> thirdRan{false};
    MediaExecutor media(2);
    auto first = media.run([&gate] { gate.hold(); });
    auto second = media.run([&gate] { gate.hold(); });
    ASSERT_TRUE(gate.waitStarted(2));
    auto third = media.run([&thirdRan] { thirdRan = true; return 3; });
    // The pool is full: the third job waits until a held one ends.
    EXPECT_FALSE(test::waitFor([&] { return thirdRan.load(); }, 100ms));
    gate.release();
    EXPECT_EQ(test::await(std::move(third)), 3);
    EXPECT_NO_THROW(test::await(std::move(first)));
    EXPECT_NO_THROW(test::await(std::move(second)));
    EXPECT_THROW(test::await(media.run([]() -> int { throw std::runtime_error("encode"); })), std::runtime_error);
}

TEST(MediaExecutor, MediaWorkAndTheThreadsItStartsRunNicerThanTheCaller)
{
    const auto niceness = [] {
        errno = 0;
        // On Linux niceness belongs to a thread, so the thread id is passed to read the calling
        // thread's own value.
        return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    };
    const int caller = niceness();
    MediaExecutor media(1);
    const auto [worker, child] = test::await(media.run([&] {
        int started = 0;
        // A new thread inherits the niceness of the one that creates it, so threads started by a
        // codec inside a job are lowered too. The join comes before `started` is read.
        std::thread codec([&] { started = niceness(); });
        codec.join();
        return std::pair{niceness(), started};
    }));
    // Niceness stops at 19: a caller at 0 gives 10, while a caller at 12 gives 19 and not 22.
    EXPECT_EQ(worker, std::min(19, caller + 10));
    EXPECT_EQ(child, worker);
    EXPECT_EQ(niceness(), caller); // the caller keeps its own
}

TEST(Completion, FirstSettleWinsFromAnyThread)
{
    Completion<int> done;
    std::vector<std::thread> threads;
    std::atomic<int> winners{0};
    // `i` is captured by value because the loop goes on changing it. Wins are counted from what
    // resolve() returns, so settling with 0 counts as well.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { winners += done.resolve(i) ? 1 : 0; });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(winners.load(), 1);
    auto read = [](Completion<int> c) -> QCoro::Task<int> { co_return co_await c; };
    const int value = test::await(read(done));
    // Which thread wins is left open, so only the range of the value can be checked.
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 8);
}
