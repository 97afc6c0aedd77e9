// How long a reader may go on: processor time bounded by its file's size, and the progress it
// reports (what it read of the file, and made of that) against its processor time and a wall
// clock the test moves; and the one budget every reader shares, with its queue.

#include "spreadsheet/readers/process/read_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/placed_grid.h"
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

// A reader of a file of `fileBytes`, seen every 50 ms of wall time for `wallMs`: at each look
// its processor time and progress come from `at` (wall ms -> {cpu ms, progress}). The first
// verdict that is not "go on", and the wall time it came at; "go on" when the reader ran its
// course.
struct Seen {
    Verdict verdict = Verdict::goOn;
    std::int64_t atWallMs = 0;
};
struct Point {
    std::int64_t cpuMs;
    std::int64_t progress;
    std::int64_t values = 0;
};
Seen run(std::int64_t fileBytes, std::int64_t wallMs, const std::function<Point(std::int64_t)>& at,
         const ReadBudgetRules& rules = {}, std::int64_t most = 0) {
    ReadBudget budget(rules, fileBytes, most);
    for (std::int64_t t = 0; t <= wallMs; t += 50) {
        const Point p = at(t);
        const Verdict v = budget.look(t, p.cpuMs, p.progress, p.values);
        if (v != Verdict::goOn) return {v, t};
    }
    return {};
}

constexpr std::int64_t kMB = 1 << 20;

// Progress as the reader counts it: what it read, and what it made of that, made counting up
// to a few times what was read.
std::int64_t progressOf(std::int64_t read, std::int64_t made) {
    return ReadProgress::of(read, made);
}

TEST(ReadBudget, BoundedByTheFileAndFedByWhatWasRead) {
    const ReadBudgetRules rules;
    const std::int64_t unitsPerQuietMs = 1'000'000 / rules.quietNsPerUnit;
    const struct {
        const char* what;
        std::int64_t fileBytes;
        std::int64_t wallMs;
        std::function<Point(std::int64_t)> at;
        Verdict expected;
        std::int64_t byWallMs;  // the verdict came no later than this
    } cases[] = {
        // A 180 MB csv by path on a machine five times slower than ours: its extent pass
        // reads the whole file (60 s here), then the reading proper reads it again, slower.
        // Each pass counts as it reads.
        {"a csv whose extent pass is long", 180 * kMB, 300'000,
         [](std::int64_t t) {
             const std::int64_t extent = std::min<std::int64_t>(t, 60'000) * 3 * kMB / 1'000;
             const std::int64_t proper =
                 std::clamp<std::int64_t>(t - 60'000, 0, 180'000) * kMB / 1'000;
             return Point{std::min<std::int64_t>(t, 240'000), progressOf(extent + proper, 0)};
         },
         Verdict::goOn, 0},
        // A 40 MB file on a share read at 190 KB/s: 3.6 minutes of waiting, little processor
        // time, and progress all the while.
        {"a slow source", 40 * kMB, 230'000,
         [](std::int64_t t) {
             return Point{t / 100, progressOf(std::min<std::int64_t>(t * 190, 40 * kMB), 0)};
         },
         Verdict::goOn, 0},
        // The same share stops answering after 10 MB: nothing arrives, nothing is spent.
        {"a source that stops", 40 * kMB, 400'000,
         [](std::int64_t t) {
             return Point{t / 100, progressOf(std::min<std::int64_t>(t * 190, 10 * kMB), 0)};
         },
         Verdict::stuck, 10 * kMB / 190 + rules.stuckWallMs + 100},
        // The same read on a machine so busy the reader gets a tenth of a processor: ten
        // minutes of wall time for a 200 MB csv, with progress all the while.
        {"steady progress on a busy machine", 200 * kMB, 600'000,
         [](std::int64_t t) {
             return Point{t / 10, progressOf(t * 700, 0)};
         },
         Verdict::goOn, 0},
        // A 62 MB workbook of a million rows and 2 million strings, as it reads here (3.6 s
        // of processor time read and inflating, its progress then at its most, then 5.9 s
        // making its cells), on machines five and seven times slower.
        {"an ordinary large workbook, five times slower", 62 * kMB, 100'000,
         [](std::int64_t t) {
             return Point{std::min<std::int64_t>(t, 5 * 9'500),
                          progressOf(62 * kMB, t * 9 * 62 * kMB / (5 * 3'600))};
         },
         Verdict::goOn, 0},
        {"an ordinary large workbook, seven times slower", 62 * kMB, 100'000,
         [](std::int64_t t) {
             return Point{std::min<std::int64_t>(t, 7 * 9'500),
                          progressOf(62 * kMB, t * 9 * 62 * kMB / (7 * 3'600))};
         },
         Verdict::goOn, 0},
        // A reader that spins after the same start: its quiet stretch passes what its
        // progress allows.
        {"a quiet stretch past what the progress allows", 62 * kMB, 400'000,
         [](std::int64_t t) {
             return Point{t, progressOf(62 * kMB, t * 9 * 62 * kMB / (5 * 3'600))};
         },
         Verdict::stalled, 5 * 3'600 + 9 * 62 * kMB / unitsPerQuietMs + 100},
        // Four sheets of 500 MB of blanks in a 2 MB file: inflating them earns no more than a
        // few times the 2 MB behind them, and the file's size bounds the rest: 14 s.
        {"inflation of blanks", 2 * kMB, 600'000,
         [](std::int64_t t) {
             return Point{
                 t, progressOf(2 * kMB, std::min<std::int64_t>(t, 40'000) * 50 * kMB / 1'000)};
         },
         Verdict::tooSlow, rules.graceCpuMs + 2 * rules.cpuMsPerMib + 50},
        // Forty of them in 20 MB: the file allows 50 s, but the inflation stops earning after
        // 160 MB and the reader stalls after the quiet stretch that progress allows.
        {"many parts of blanks", 20 * kMB, 600'000,
         [](std::int64_t t) {
             return Point{t, progressOf(20 * kMB, t * 50 * kMB / 1'000)};
         },
         Verdict::stalled, 8 * 20 * 1'000 / 50 + 9 * 20 * kMB / unitsPerQuietMs + 100},
        // A 1.1 MB file declaring a 900 MiB part: the room reserved for it earns nothing, and
        // the part's real inflating no more than its bytes allow.
        {"a declared size", 11 * kMB / 10, 600'000,
         [](std::int64_t t) {
             return Point{t, progressOf(11 * kMB / 10, t * 30 * kMB / 1'000)};
         },
         Verdict::tooSlow, rules.graceCpuMs + 22 * rules.cpuMsPerMib / 10 + 50},
        // Blocked: neither processor time nor progress.
        {"a reader that is stuck", 4096, 400'000,
         [](std::int64_t t) {
             return Point{std::min<std::int64_t>(t, 100), 4096};
         },
         Verdict::stuck, rules.stuckWallMs + 100},
        // A largest file whose reader spins at full speed without advancing: the stall ends it
        // long before its 522 s.
        {"the largest file, spinning", 256 * kMB, 600'000,
         [](std::int64_t t) {
             return Point{t, progressOf(std::min<std::int64_t>(t, 1'000) * 256 * kMB / 1'000, 0)};
         },
         Verdict::stalled, 1'000 + 256 * kMB / unitsPerQuietMs + 100},
    };
    for (const auto& c : cases) {
        const Seen seen = run(c.fileBytes, c.wallMs, c.at, rules);
        EXPECT_EQ(nameOf(seen.verdict), nameOf(c.expected)) << c.what;
        if (c.expected != Verdict::goOn) {
            EXPECT_LE(seen.atWallMs, c.byWallMs) << c.what;
        }
    }
}

// The readers' cap in the program, and the most values it holds.
constexpr std::int64_t kCap = std::int64_t(1) << 30;

// A sheet of a million rows of ten values whose file compresses far, as it reads here (`cpuMs`
// of processor time in all), on a machine `slower` times slower: the file read at once, its
// part inflated and checked in the first `quietShare` percent of the time (progress then only
// what inflating earns), then its values made steadily to the end.
std::function<Point(std::int64_t)> honestSheet(std::int64_t fileBytes, std::int64_t cpuMs,
                                               int slower, int quietShare) {
    return [=](std::int64_t t) {
        const std::int64_t total = cpuMs * slower, quiet = total * quietShare / 100;
        const std::int64_t cpu = std::min(t, total);
        const std::int64_t values =
            cpu <= quiet ? 0 : std::int64_t(10'000'000) * (cpu - quiet) / (total - quiet);
        const std::int64_t inflated =
            std::min(cpu, quiet) * 200 * kMB / std::max<std::int64_t>(quiet, 1);
        return Point{cpu, ReadProgress::of(fileBytes, inflated, values), values};
    };
}

// Honest sheets that compress 63 and 166 times open on machines five and seven times slower,
// their time earned by the values they yield; the hostile shapes, which yield none or claim
// more than the readers can hold, stay stopped within what their file and the cap allow.
TEST(ReadBudget, ValuesYieldedEarnTheirTime) {
    const ReadBudgetRules rules;
    const std::int64_t most = mostValues(kCap);
    const std::int64_t unitsPerQuietMs = 1'000'000 / rules.quietNsPerUnit;
    const std::int64_t small = 93 * kMB / 100, ids = 31 * kMB / 10;
    const struct {
        const char* what;
        std::int64_t fileBytes;
        std::function<Point(std::int64_t)> at;
        Verdict expected;
        std::int64_t byWallMs;  // the verdict came no later than this
    } cases[] = {
        // A million rows of ten small numbers without cell references: 0.93 MB, 7.3 s here.
        {"small numbers, five times slower", small, honestSheet(small, 7'300, 5, 15), Verdict::goOn,
         0},
        {"small numbers, seven times slower", small, honestSheet(small, 7'300, 7, 15),
         Verdict::goOn, 0},
        // Half its time inflating and checking before the first value.
        {"small numbers, five times slower, values late", small, honestSheet(small, 7'300, 5, 30),
         Verdict::goOn, 0},
        // An id column and "ok"/0 alternating: 3.1 MB, 5.9 s here.
        {"ids and words, five times slower", ids, honestSheet(ids, 5'900, 5, 15), Verdict::goOn, 0},
        {"ids and words, seven times slower", ids, honestSheet(ids, 5'900, 7, 15), Verdict::goOn,
         0},
        // Blanks yield no values: 2 MB of file inflating for ever ends where its size does.
        {"many parts of blanks", 2 * kMB,
         [](std::int64_t t) {
             return Point{t, ReadProgress::of(2 * kMB, t * 50 * kMB / 1'000), 0};
         },
         Verdict::tooSlow, rules.graceCpuMs + 2 * rules.cpuMsPerMib + 50},
        // A few values beside them earn a few microseconds each.
        {"blanks beside a thousand values", 2 * kMB,
         [](std::int64_t t) {
             return Point{t, ReadProgress::of(2 * kMB, t * 50 * kMB / 1'000, 1'000), 1'000};
         },
         Verdict::tooSlow, rules.graceCpuMs + 2 * rules.cpuMsPerMib + 4 + 50},
        // A reader that claims its values at once, then spins: its progress stops, and it
        // stalls after the quiet stretch its progress allows, before its allowance ends.
        {"values claimed, then a spin", 20 * kMB,
         [](std::int64_t t) {
             return Point{t, ReadProgress::of(20 * kMB, 160 * kMB, 1'000'000), 1'000'000};
         },
         Verdict::stalled, ReadProgress::of(20 * kMB, 160 * kMB, 1'000'000) / unitsPerQuietMs + 50},
        // One taken over that claims ever more values and progress: no more than the cap holds
        // earn time.
        {"values claimed past what the cap holds", kMB,
         [](std::int64_t t) {
             const std::int64_t values = t * 10'000'000;
             return Point{t, ReadProgress::of(kMB, 0, values), values};
         },
         Verdict::tooSlow, cpuAllowanceMs(rules, kMB, most) + 50},
    };
    for (const auto& c : cases) {
        // The honest reads end within a minute; the rest are looked at long past the
        // allowance of the most values.
        const Seen seen =
            run(c.fileBytes, c.expected == Verdict::goOn ? 60'000 : 20 * 60'000, c.at, rules, most);
        EXPECT_EQ(nameOf(seen.verdict), nameOf(c.expected)) << c.what;
        if (c.expected != Verdict::goOn) {
            EXPECT_LE(seen.atWallMs, c.byWallMs) << c.what;
            EXPECT_GE(seen.atWallMs, c.byWallMs - 200) << c.what;
        }
    }
    // Without the values' time the first of them is refused where its file's size ends it.
    ReadBudgetRules byFileAlone = rules;
    byFileAlone.cpuNsPerValue = 0;
    EXPECT_EQ(
        nameOf(
            run(small, 20 * 60'000, honestSheet(small, 7'300, 5, 15), byFileAlone, most).verdict),
        "too slow");
}

// The values' allowance at its edges: each value adds its time, up to the most the cap holds,
// and a count that goes back or below zero takes none away or adds none.
TEST(ReadBudget, ValuesAtTheirEdges) {
    ReadBudgetRules rules;
    rules.graceCpuMs = 1'000;
    rules.cpuMsPerMib = 1'000;
    rules.cpuNsPerValue = 1'000;  // a millisecond for each thousand
    EXPECT_EQ(mostValues(kCap), kCap / kLeastValueBytes);
    EXPECT_EQ(mostValues(-1), 0);
    EXPECT_EQ(cpuAllowanceMs(rules, 0, 999), 1'000);
    EXPECT_EQ(cpuAllowanceMs(rules, 0, 1'000), 1'001);
    EXPECT_EQ(cpuAllowanceMs(rules, kMB, 2'500'000), 4'500);
    EXPECT_EQ(cpuAllowanceMs(rules, 0, -5), 1'000);
    EXPECT_EQ(cpuAllowanceMs(rules, 0, std::numeric_limits<std::int64_t>::max()),
              1'000 + (std::int64_t(1) << 40) / 1'000'000 * 1'000 +
                  (std::int64_t(1) << 40) % 1'000'000 * 1'000 / 1'000'000);
    const auto look = [&](std::int64_t most, std::int64_t cpuMs, std::vector<std::int64_t> counts) {
        ReadBudget budget(rules, 0, most);
        Verdict v = Verdict::goOn;
        for (const std::int64_t n : counts) v = budget.look(0, cpuMs, n, n);
        return nameOf(v);
    };
    EXPECT_EQ(look(10'000'000, 3'000, {2'000'000}), "go on");
    EXPECT_EQ(look(10'000'000, 3'001, {2'000'000}), "too slow");
    // No more than the most the cap holds.
    EXPECT_EQ(look(1'000'000, 2'000, {5'000'000}), "go on");
    EXPECT_EQ(look(1'000'000, 2'001, {5'000'000}), "too slow");
    // Gone back, below zero: the most seen stands.
    EXPECT_EQ(look(10'000'000, 3'000, {2'000'000, 5, -1, std::numeric_limits<std::int64_t>::min()}),
              "go on");
    EXPECT_EQ(look(10'000'000, 1'001, {-1, std::numeric_limits<std::int64_t>::min()}), "too slow");
    // The reader's own limit covers the most values it may earn.
    EXPECT_GT(std::int64_t(readerCpuLimitSeconds(rules, kMB, 1'000'000)) * 1000,
              cpuAllowanceMs(rules, kMB, 1'000'000));
}

// One past every edge of each rule.
TEST(ReadBudget, EachRuleAtItsEdge) {
    ReadBudgetRules rules;
    rules.graceCpuMs = 1'000;
    rules.cpuMsPerMib = 1'000;
    rules.stallCpuMs = 10'000;
    rules.stallLeastUnits = 1'000;
    rules.stuckWallMs = 60'000;
    const auto look = [&](std::int64_t fileBytes, std::int64_t cpuMs, std::int64_t progress) {
        ReadBudget budget(rules, fileBytes);
        return nameOf(budget.look(0, cpuMs, progress));
    };
    // A MiB of file allows a second beyond the base, however much progress there is.
    EXPECT_EQ(look(kMB, 2'000, 0), "go on");
    EXPECT_EQ(look(kMB, 2'001, 4'000'000'000), "too slow");
    EXPECT_EQ(look(kMB / 2, 1'500, 0), "go on");
    EXPECT_EQ(look(kMB / 2, 1'501, 0), "too slow");
    EXPECT_EQ(look(0, 1'000, 0), "go on");
    EXPECT_EQ(look(0, 1'001, 0), "too slow");
    EXPECT_EQ(cpuAllowanceMs(rules, -5), 1'000);
    EXPECT_EQ(cpuAllowanceMs(rules, std::numeric_limits<std::int64_t>::max()),
              1'000 + (std::int64_t(1) << 20) * 1'000);
    // The reader's own limit comes after the program's.
    EXPECT_GT(std::int64_t(readerCpuLimitSeconds(rules, kMB)) * 1000, cpuAllowanceMs(rules, kMB));
    // A read stalls when its progress stops, whatever it did before.
    ReadBudget window(rules, 100 * kMB);
    EXPECT_EQ(nameOf(window.look(0, 0, 50'000'000)), "go on");
    EXPECT_EQ(nameOf(window.look(1, 9'999, 50'000'999)), "go on");
    EXPECT_EQ(nameOf(window.look(2, 10'000, 50'000'999)), "stalled");
    ReadBudget advanced(rules, 100 * kMB);
    EXPECT_EQ(nameOf(advanced.look(0, 0, 50'000'000)), "go on");
    EXPECT_EQ(nameOf(advanced.look(1, 9'999, 50'001'000)), "go on");
    EXPECT_EQ(nameOf(advanced.look(2, 19'998, 50'001'999)), "go on");
    // A read that has come far may be quiet for longer: here a millisecond for each 1,000.
    rules.quietNsPerUnit = 1'000;
    ReadBudget far(rules, 100 * kMB);
    EXPECT_EQ(nameOf(far.look(0, 0, 20'000'000)), "go on");
    EXPECT_EQ(nameOf(far.look(1, 19'999, 20'000'999)), "go on");
    EXPECT_EQ(nameOf(far.look(2, 20'000, 20'000'999)), "stalled");
    ReadBudget near(rules, 100 * kMB);
    EXPECT_EQ(nameOf(near.look(0, 0, 2'000'000)), "go on");
    EXPECT_EQ(nameOf(near.look(1, 9'999, 2'000'999)), "go on");
    EXPECT_EQ(nameOf(near.look(2, 10'000, 2'000'999)), "stalled");
    ReadBudget still(rules);
    EXPECT_EQ(nameOf(still.look(1'000, 0, 1)), "go on");
    EXPECT_EQ(nameOf(still.look(60'999, 0, 1)), "go on");
    EXPECT_EQ(nameOf(still.look(61'000, 0, 1)), "stuck");
}

// The counter is the reader's word: one that goes back, below zero or to the ends of its type
// is no progress, and nothing overflows.
TEST(ReadBudget, ProgressThatGoesBackIsNone) {
    ReadBudgetRules rules;
    rules.stallCpuMs = 10'000;
    rules.stallLeastUnits = 1'000;
    rules.stuckWallMs = 60'000;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* what;
        std::vector<std::int64_t> counts;  // one a second of wall and processor time
        std::int64_t progress;             // what the budget took
    } cases[] = {
        {"below zero", {-1, kMin, -5'000}, 0},
        {"back and forth", {5'000, 10, 4'999, 5'000}, 5'000},
        {"from the top to the bottom", {kMax, kMin, 0}, kMax},
        {"from the bottom to the top", {kMin, kMax}, kMax},
    };
    for (const auto& c : cases) {
        ReadBudget budget(rules, 1'000 * kMB);
        std::int64_t t = 0;
        for (const std::int64_t n : c.counts) {
            t += 1'000;
            EXPECT_EQ(nameOf(budget.look(t, t, n)), "go on") << c.what;
        }
        EXPECT_EQ(budget.progress(), c.progress) << c.what;
    }
    // A counter that goes back and forth advances nothing: stuck, then, in wall time.
    ReadBudget swinging(rules, kMB);
    Verdict v = Verdict::goOn;
    std::int64_t t = 0;
    for (; t <= 120'000 && v == Verdict::goOn; t += 500)
        v = swinging.look(t, 0, (t / 500) % 2 == 0 ? 100 : -100);
    EXPECT_EQ(nameOf(v), "stuck");
    EXPECT_LE(t, 61'000);
    // One that swings from the top while the processor turns has come as far as it can: it
    // ends where its file's size does.
    ReadBudget spinning(rules, kMB);
    v = Verdict::goOn;
    for (t = 0; t <= 120'000 && v == Verdict::goOn; t += 500)
        v = spinning.look(t, t, (t / 500) % 2 == 0 ? kMax : kMin);
    EXPECT_EQ(nameOf(v), "too slow");
    EXPECT_LE(t, cpuAllowanceMs(rules, kMB) + 1'000);
    // One that swings from nothing stalls.
    ReadBudget small(rules, 1'000 * kMB);
    v = Verdict::goOn;
    for (t = 0; t <= 120'000 && v == Verdict::goOn; t += 500)
        v = small.look(t, t, (t / 500) % 2 == 0 ? 2'000 : kMin);
    EXPECT_EQ(nameOf(v), "stalled");
    EXPECT_LE(t, 11'000);
}

// What the reader counts as progress: every byte read, and what it made of them only up to a
// few times those bytes. Room reserved ahead earns nothing; a charge given back and taken again
// earns nothing again.
TEST(ReadProgress, MadeEarnsOnlyAFewTimesWhatWasRead) {
    EXPECT_EQ(ReadProgress::of(0, 1'000'000), 0);
    EXPECT_EQ(ReadProgress::of(1'000, 0), 1'000);
    EXPECT_EQ(ReadProgress::of(2 * kMB, 2'000 * kMB),
              2 * kMB + ReadProgress::kMadePerRead * 2 * kMB);
    EXPECT_EQ(ReadProgress::of(2 * kMB, 3 * kMB), 5 * kMB);
    EXPECT_LE(ReadProgress::kMadePerRead, 16);
    // Read enough that the charges below are all within what made may earn.
    ReadProgress::read(std::int64_t(1) << 50);
    ParseBudget budget(std::int64_t(2) << 30);
    std::int64_t before = ReadProgress::now();
    budget.chargeAhead(900 * kMB);  // a part's declared size
    EXPECT_EQ(ReadProgress::now(), before);
    budget.charge(1'000);
    EXPECT_EQ(ReadProgress::now() - before, 1'000);
    budget.chargeInflated(64 * kMB);
    EXPECT_EQ(ReadProgress::now() - before, 1'000 + 64 * kMB);
    before = ReadProgress::now();
    budget.release(1'000);
    budget.charge(1'000);
    EXPECT_EQ(ReadProgress::now(), before);
    budget.release(900 * kMB);
    budget.charge(2'000);
    EXPECT_EQ(ReadProgress::now() - before, 1'000);
}

// Values yielded count as progress whatever was read, each as the least it holds, and into
// the second counter the program reads; blanks and empty cells are no values.
TEST(ReadProgress, ValuesYieldedCountBeyondWhatWasRead) {
    EXPECT_EQ(ReadProgress::of(1'000, 1'000'000, 0), 9'000);
    EXPECT_EQ(ReadProgress::of(1'000, 1'000'000, 250'000),
              9'000 + 250'000 * ReadProgress::kUnitsPerValue);
    EXPECT_EQ(ReadProgress::of(0, 0, -7), 0);
    // Shared for the rest of the run, as in the reader.
    static std::atomic<std::int64_t> shared[2] = {0, 0};
    ReadProgress::shareInto(shared);
    const std::int64_t progress = shared[0].load(), values = shared[1].load();
    EXPECT_EQ(values, ReadProgress::values());
    const struct {
        CellValue value;
        bool kept;
    } cells[] = {
        {std::monostate{}, false},
        {QString(), false},
        {QStringLiteral(" \t "), false},
        {QStringLiteral(" ok "), true},
        {std::int64_t(0), true},
        {0.0, true},
        {false, true},
        {SheetDateTime{0}, true},
    };
    ParseBudget budget;
    std::int64_t kept = 0;
    {
        GridCollector grid(budget, 2'000, 100, true);
        for (int row = 0; row < 1'000; ++row)
            for (int col = 0; col < int(std::size(cells)); ++col) {
                EXPECT_EQ(isKeptValue(cells[col].value), cells[col].kept) << col;
                grid.put(row, col, cells[col].value);
                kept += cells[col].kept;
            }
        // Rows past the sheet's last are no values either.
        grid.put(2'000, 0, std::int64_t(1));
        grid.finish();
    }
    EXPECT_EQ(shared[1].load() - values, kept);
    // Beside what the grid's memory earned.
    EXPECT_GE(shared[0].load() - progress, kept * ReadProgress::kUnitsPerValue);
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
