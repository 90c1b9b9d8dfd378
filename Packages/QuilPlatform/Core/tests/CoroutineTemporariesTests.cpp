// The rule for temporaries around co_await (README, "Conventions"). GCC 12
// runs the destructor of a lambda or an aggregate that is *made* inside a
// co_await full-expression twice:
//     co_await runInBackground([owned] { ... });      // `owned` destroyed twice
//     co_await consume(Request{Tracked(), 21});       // `tracked` destroyed twice
// Named in a local first and moved into the call, each is destroyed once; a
// class object copied into a by-value parameter is not affected.
#include <QuilPlatform/Async.h>
#include <QuilTestSupport/WaitFor.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace quil;

namespace {

// Keeps the address of every live instance, from any thread, so that a
// destructor run on an object that is no longer alive is seen.
class Tracked {
public:
    Tracked() { born(); }
    Tracked(const Tracked &) { born(); }
    Tracked(Tracked &&) noexcept { born(); }
    Tracked &operator=(const Tracked &) = default;
    ~Tracked()
    {
        const std::lock_guard lock(s_mutex);
        if (s_live.erase(this) == 0)
            ++s_destroyedTwice;
    }

    static void reset()
    {
        const std::lock_guard lock(s_mutex);
        s_live.clear();
        s_destroyedTwice = 0;
    }
    static std::size_t live()
    {
        const std::lock_guard lock(s_mutex);
        return s_live.size();
    }
    static int destroyedTwice()
    {
        const std::lock_guard lock(s_mutex);
        return s_destroyedTwice;
    }

private:
    void born()
    {
        const std::lock_guard lock(s_mutex);
        s_live.insert(this);
    }

    static inline std::mutex s_mutex;
    static inline std::set<const Tracked *> s_live;
    static inline int s_destroyedTwice = 0;
};

struct Request {
    Tracked tracked;
    int value = 0;
};

QCoro::Task<int> consume(Request request)
{
    const int value = request.value;
    auto job = [value] { return value * 2; };
    co_return co_await runInBackground(job);
}

QCoro::Task<int> namedLambda()
{
    Tracked owned;
    auto job = [owned, value = 41] { return value + 1; };
    co_return co_await runInBackground(std::move(job));
}

QCoro::Task<int> namedAggregate()
{
    Request request{Tracked(), 21};
    co_return co_await consume(std::move(request));
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
QCoro::Task<int> temporaryAggregate()
{
    co_return co_await consume(Request{Tracked(), 21});
}
#endif

} // namespace

TEST(CoroutineTemporaries, NamedLambdaAndAggregateAreDestroyedOnceEach)
{
    struct Case {
        const char *name;
        QCoro::Task<int> (*flow)();
        int result;
    };
    const Case cases[] = {{"a capturing lambda for runInBackground", namedLambda, 42},
                          {"an aggregate argument of a coroutine", namedAggregate, 42}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tracked::reset();
        EXPECT_EQ(test::await(c.flow()), c.result);
        // The pool thread may drop its copy of the job just after it settled the result.
        EXPECT_TRUE(test::waitFor([] { return Tracked::live() == 0; }));
        EXPECT_EQ(Tracked::destroyedTwice(), 0);
    }
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
// Documents the fault itself, with an object that owns nothing, so that the
// second destructor run harms nothing. When this fails, the compiler no
// longer has the fault and the rule can go.
TEST(CoroutineTemporaries, Gcc12DestroysAnAggregateMadeInsideCoAwaitTwice)
{
    Tracked::reset();
    EXPECT_EQ(test::await(temporaryAggregate()), 42);
    EXPECT_TRUE(test::waitFor([] { return Tracked::live() == 0; }));
    EXPECT_EQ(Tracked::destroyedTwice(), 1);
}
#endif
