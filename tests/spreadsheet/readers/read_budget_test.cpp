// How long a reader may go on, from the progress it reports against its processor time and
// a wall clock the test moves; and the one budget every reader shares, with its queue.

#include "spreadsheet/readers/process/read_budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "spreadsheet/readers/process/reader_queue.h"

namespace qm::sheets {
namespace {

using Verdict = ReadBudget::Verdict;

std::string nameOf(Verdict v) {
    switch (v) {
        case Verdict::goOn:
            return "go on";
        case Verdict::stalled:
            return "stalled";
        case Verdict::tooSlow:
            return "too slow";
        case Verdict::stuck:
            return "stuck";
    }
    return "?";
}

// A reader seen every 50 ms of wall time, for `wallMs`: at each look its processor time and
// progress come from `at` (wall ms -> {cpu ms, progress}). The first verdict that is not "go
// on", and the wall time it came at; "go on" when the reader ran its course.
struct Seen {
    Verdict verdict = Verdict::goOn;
    std::int64_t atWallMs = 0;
};
struct Point {
    std::int64_t cpuMs;
    std::int64_t progress;
};
Seen run(std::int64_t wallMs, const std::function<Point(std::int64_t)>& at,
         const ReadBudgetRules& rules = {}) {
    ReadBudget budget(rules);
    for (std::int64_t t = 0; t <= wallMs; t += 50) {
        const Point p = at(t);
        const Verdict v = budget.look(t, p.cpuMs, p.progress);
        if (v != Verdict::goOn) return {v, t};
    }
    return {};
}

constexpr std::int64_t kMB = 1 << 20;

TEST(ReadBudget, FollowsTheWorkNotTheClock) {
    const ReadBudgetRules rules;
    const struct {
        const char* what;
        std::int64_t wallMs;
        std::function<Point(std::int64_t)> at;
        Verdict expected;
        std::int64_t byWallMs;  // the verdict came no later than this
    } cases[] = {
        // 1.8 GB of progress over 60 s of processor time: 33 ns a unit, several times what
        // the readers need on a quiet day.
        {"steady progress past 20 s", 90'000,
         [](std::int64_t t) {
             return Point{t * 2 / 3, t * 20'000};
         },
         Verdict::goOn, 0},
        // The same read on a machine so busy the reader gets a tenth of a processor: ten
        // minutes of wall time, one of processor time.
        {"steady progress on a busy machine", 600'000,
         [](std::int64_t t) {
             return Point{t / 10, t * 2'000};
         },
         Verdict::goOn, 0},
        // A machine three times slower with a workbook whose quiet phase (one part scanned
        // before its cells are made) takes 15 s of processor time there.
        {"a long quiet phase of an ordinary read", 60'000,
         [](std::int64_t t) {
             const std::int64_t p = t < 20'000   ? t * 50'000
                                    : t < 35'000 ? 1'000'000'000
                                                 : 1'000'000'000 + (t - 35'000) * 50'000;
             return Point{t, p};
         },
         Verdict::goOn, 0},
        // Inflates 100 MB at once, then turns over what it holds without advancing.
        {"a stall after fast progress", 120'000,
         [](std::int64_t t) {
             return Point{t, std::min<std::int64_t>(t, 1'000) * 100'000};
         },
         Verdict::stalled, 21'100},
        // Each unit costs as much as all before it: progress grows with the square root of
        // the time. It is stopped within seconds of its processor time.
        {"a shape whose cost grows with the square", 120'000,
         [](std::int64_t t) {
             return Point{t, std::int64_t(std::sqrt(double(t) * 1e6))};
         },
         Verdict::tooSlow, 6'000},
        // The same after 64 MB read fast: what it read before earns it only about a minute.
        {"a shape that grows with the square after a fast start", 300'000,
         [](std::int64_t t) {
             return Point{t, 64 * kMB + std::int64_t(std::sqrt(double(t)) * 80'000)};
         },
         Verdict::stalled, 70'000},
        // Blocked: neither processor time nor progress.
        {"a reader that is stuck", 400'000,
         [](std::int64_t t) {
             return Point{std::min<std::int64_t>(t, 100), 4096};
         },
         Verdict::stuck, rules.stuckWallMs + 100},
    };
    for (const auto& c : cases) {
        const Seen seen = run(c.wallMs, c.at, rules);
        EXPECT_EQ(nameOf(seen.verdict), nameOf(c.expected)) << c.what;
        if (c.expected != Verdict::goOn) {
            EXPECT_LE(seen.atWallMs, c.byWallMs) << c.what;
        }
    }
}

// One past every edge of each rule.
TEST(ReadBudget, EachRuleAtItsEdge) {
    ReadBudgetRules rules;
    rules.graceCpuMs = 1'000;
    rules.mostNsPerUnit = 1'000;
    rules.stallCpuMs = 10'000;
    rules.stallLeastUnits = 1'000;
    rules.stuckWallMs = 60'000;
    const auto look = [&](std::int64_t wallMs, std::int64_t cpuMs, std::int64_t progress) {
        ReadBudget budget(rules);
        return nameOf(budget.look(wallMs, cpuMs, progress));
    };
    // 1,000,000 units earn 1 s beyond the grace.
    EXPECT_EQ(look(0, 2'000, 1'000'000), "go on");
    EXPECT_EQ(look(0, 2'001, 1'000'000), "too slow");
    // Below the least progress a window asks for, the window's time is all it has.
    EXPECT_EQ(look(0, 999, 999), "go on");
    // A read that earned a long time still stalls when its progress stops.
    ReadBudget window(rules);
    EXPECT_EQ(nameOf(window.look(0, 0, 50'000'000)), "go on");
    EXPECT_EQ(nameOf(window.look(1, 9'999, 50'000'999)), "go on");
    EXPECT_EQ(nameOf(window.look(2, 10'000, 50'000'999)), "stalled");
    ReadBudget advanced(rules);
    EXPECT_EQ(nameOf(advanced.look(0, 0, 50'000'000)), "go on");
    EXPECT_EQ(nameOf(advanced.look(1, 9'999, 50'001'000)), "go on");
    EXPECT_EQ(nameOf(advanced.look(2, 19'998, 50'001'999)), "go on");
    ReadBudget still(rules);
    EXPECT_EQ(nameOf(still.look(1'000, 0, 1)), "go on");
    EXPECT_EQ(nameOf(still.look(60'999, 0, 1)), "go on");
    EXPECT_EQ(nameOf(still.look(61'000, 0, 1)), "stuck");
}

TEST(ReaderQueue, AdmitsWhatFitsInOrderAndAReaderAloneAlways) {
    ReaderQueue queue(3'000, 8);
    const auto a = queue.ask(1'500);
    const auto b = queue.ask(1'500);
    const auto c = queue.ask(2'000);  // waits: 3,000 MB are taken
    const auto d = queue.ask(500);    // waits behind c, though it would fit
    EXPECT_TRUE(a->admitted && b->admitted);
    EXPECT_FALSE(c->admitted || d->admitted);
    EXPECT_EQ(queue.waiting(), 2);
    queue.leave(a);  // 1,500 free: c still does not fit
    EXPECT_FALSE(c->admitted || d->admitted);
    queue.leave(b);  // c and d both fit now
    EXPECT_TRUE(c->ready.isCompleted() && d->ready.isCompleted());
    EXPECT_EQ(queue.usedMb(), 2'500);
    queue.leave(c);
    queue.leave(c);  // a second leave gives nothing back twice
    EXPECT_EQ(queue.usedMb(), 500);
    queue.leave(d);
    // Larger than the whole budget: it runs alone, and the next one waits for it.
    const auto huge = queue.ask(5'000);
    const auto small = queue.ask(100);
    EXPECT_TRUE(huge->admitted);
    EXPECT_FALSE(small->admitted);
    queue.leave(huge);
    EXPECT_TRUE(small->admitted);
    queue.leave(small);
    EXPECT_EQ(queue.running(), 0);
    EXPECT_EQ(queue.usedMb(), 0);
}

TEST(ReaderQueue, AWaiterThatLeavesGivesItsPlaceAndTheProcessorsBoundIt) {
    ReaderQueue queue(100'000, 2);
    const auto a = queue.ask(10);
    const auto b = queue.ask(10);
    const auto c = queue.ask(10);
    const auto d = queue.ask(10);
    EXPECT_EQ(queue.running(), 2);
    queue.leave(c);  // cancelled while it waited
    EXPECT_FALSE(c->admitted);
    EXPECT_EQ(queue.waiting(), 1);
    queue.leave(a);
    EXPECT_TRUE(d->admitted);
    queue.setBudget(100'000, 4);
    const auto e = queue.ask(10);
    EXPECT_TRUE(e->admitted);
    for (const auto& t : {b, d, e}) queue.leave(t);
    EXPECT_EQ(queue.running(), 0);
}

}  // namespace
}  // namespace qm::sheets
