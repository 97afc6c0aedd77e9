// awaitBuilt: the awaitable built from a capturing closure is awaited once, its value and its
// failure reach the caller, and every captured copy is destroyed exactly once.

#include "foundation/async/await_built.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <stdexcept>

#include "foundation/async/pending.h"
#include "foundation/run_task.h"

using namespace qm;

namespace {

// Counts its live copies: a second destruction of one copy drives the count below zero.
struct Tracked {
    static inline int live = 0;
    Tracked() { ++live; }
    Tracked(const Tracked&) { ++live; }
    ~Tracked() { --live; }
};

// Takes the work by value and runs it once the gate opens, as the database worker does.
template <class F>
QCoro::Task<int> afterGate(Pending<> gate, F work) {
    co_await gate;
    co_return work();
}

QCoro::Task<int> caller(Pending<> gate, Tracked& owned, int& built, int& runs, bool fail) {
    co_return co_await awaitBuilt([&] {
        ++built;
        return afterGate(gate, [owned, &runs, fail] {
            ++runs;
            if (fail) throw std::runtime_error("no such row");
            return 42;
        });
    });
}

QCoro::Task<int> awaitFuture(QFuture<int> future) {
    co_return co_await awaitBuilt([&] { return future; });
}

// A builder holding a copy would itself be destroyed twice, so it is refused when compiling.
static_assert(
    !AwaitBuilder<decltype([t = Tracked()] { return afterGate(Pending<>(), [] { return 1; }); })>);
static_assert(AwaitBuilder<decltype([] { return afterGate(Pending<>(), [] { return 1; }); })>);
static_assert(!AwaitBuilder<decltype([] { return 1; })>);

}  // namespace

TEST(AwaitBuiltTest, AwaitsTheBuiltTaskOnceForItsValueOrFailure) {
    ftest::coreApp();
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing work" : "work with a value");
        Tracked::live = 0;
        int built = 0;
        int runs = 0;
        {
            Tracked owned;
            Pending<> gate;
            auto task = caller(gate, owned, built, runs, fail);
            EXPECT_FALSE(task.isReady());  // suspended at the gate, the closure still held
            EXPECT_EQ(runs, 0);
            gate.complete();
            if (fail) {
                try {
                    ftest::run(task);
                    ADD_FAILURE() << "the failure did not reach the caller";
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "no such row");
                }
            } else {
                EXPECT_EQ(ftest::run(task), 42);
            }
        }
        EXPECT_EQ(built, 1);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(Tracked::live, 0);
    }
}

TEST(AwaitBuiltTest, AwaitsAFuture) {
    ftest::coreApp();
    QPromise<int> promise;
    promise.start();
    auto task = awaitFuture(promise.future());
    EXPECT_FALSE(task.isReady());
    promise.addResult(7);
    promise.finish();
    EXPECT_EQ(ftest::run(task), 7);
}
