#pragma once
// How long the reader process may go on. Its processor time is bounded by the size of the file
// it reads and by the values it yields: a base for starting and small files, a fixed allowance
// for each MiB, and one for each value made, far more than any ordinary file needs on a
// machine several times slower. Values are what the readers keep (cells that hold something),
// never blanks, markup or room reserved, and only as many count as the readers' memory cap can
// hold, so a file that compresses well but truly holds millions of cells gets the time they
// take, while a shape whose cost grows faster than what it yields (parts inflating to hundreds
// of MB of blanks, sizes it only declares, one stream under many names) ends within seconds
// for each MiB it has. Within that bound, progress (what the reader has read of the file,
// inflated from it and made of it: parse_budget.h's ReadProgress) tells a reader that stopped
// advancing: one that spends a long stretch of processor time without it (longer the further
// it has come) has stalled, and one that makes none for minutes of wall time, however busy the
// machine, is stuck.
//
// Pure: the caller gives the times and the progress it sees.

#include <algorithm>
#include <cstdint>

namespace qm::sheets {

struct ReadBudgetRules {
    // Processor time any read may take: starting the process and small files.
    std::int64_t graceCpuMs = 10'000;
    // Processor time each MiB of the file adds. The readers need a few hundred milliseconds
    // for a MiB of the densest ordinary workbook; this is several times that again.
    std::int64_t cpuMsPerMib = 2'000;
    // Processor time each value the file yields adds. A sheet of a million rows of ten small
    // numbers takes under a microsecond a value here, inflating, parsing and handing it over
    // included; this is five times that and more.
    std::int64_t cpuNsPerValue = 4'000;
    // A stall: this much processor time with less than `stallLeastUnits` of progress, or
    // longer for a read that has advanced far: `quietNsPerUnit` for each unit of progress so
    // far. A part inflated whole is parsed without progress after it, for about as long as
    // inflating and reading it took (1 s for each 100 MB of progress here, 8 s under a
    // processor six times slower); this is twenty times the first.
    std::int64_t stallCpuMs = 20'000;
    std::int64_t stallLeastUnits = 4 << 20;
    std::int64_t quietNsPerUnit = 200;
    // A reader that does not advance at all for this long is stuck, however busy the machine:
    // even a small share of a processor makes some progress in that time.
    std::int64_t stuckWallMs = 180'000;
};

// The least memory a value the readers keep holds: its cell's end (4 bytes) and a character.
inline constexpr std::int64_t kLeastValueBytes = 6;
// The most values readers capped at `capBytes` can hold at once, and so the most that earn
// processor time.
std::int64_t mostValues(std::int64_t capBytes);

// The processor time a file of `fileBytes` that yielded `values` may take under `rules`.
std::int64_t cpuAllowanceMs(const ReadBudgetRules& rules, std::int64_t fileBytes,
                            std::int64_t values = 0);

// The reader's own processor-time limit, in whole seconds: a little past the allowance of the
// most values it may yield, so that the program, which looks every so often, stops it first
// and says why.
long readerCpuLimitSeconds(const ReadBudgetRules& rules, std::int64_t fileBytes,
                           std::int64_t mostValues = 0);

class ReadBudget {
public:
    enum class Verdict { goOn, stalled, tooSlow, stuck };

    // `mostValues`: the most values that earn time (mostValues() of the readers' cap).
    explicit ReadBudget(const ReadBudgetRules& rules = {}, std::int64_t fileBytes = 0,
                        std::int64_t mostValues = 0)
        : rules_(rules),
          fileBytes_(fileBytes),
          mostValues_(std::max<std::int64_t>(0, mostValues)),
          allowanceMs_(cpuAllowanceMs(rules, fileBytes)) {}

    // The reader's processor time, its progress and the values it yielded so far, at wall time
    // `wallMs`: whether it may go on. Both counts are the reader's word: one that goes back or
    // below zero is none, and values count up to the most the budget was given.
    Verdict look(std::int64_t wallMs, std::int64_t cpuMs, std::int64_t progress,
                 std::int64_t values = 0);

    const ReadBudgetRules& rules() const { return rules_; }
    // The processor time allowed for the values taken so far.
    std::int64_t allowanceMs() const { return allowanceMs_; }
    // The progress and the values taken so far, as clamped.
    std::int64_t progress() const { return lastProgress_; }
    std::int64_t values() const { return values_; }

private:
    // The quiet stretch a read that has come this far may take.
    std::int64_t quietMs(std::int64_t progress) const;

    ReadBudgetRules rules_;
    std::int64_t fileBytes_;
    std::int64_t mostValues_;
    std::int64_t values_ = 0;
    std::int64_t allowanceMs_;
    // Where the stall window started: the processor time and the progress then.
    std::int64_t markCpuMs_ = 0;
    std::int64_t markProgress_ = 0;
    // The wall time progress last grew, and what it was.
    std::int64_t advancedWallMs_ = 0;
    std::int64_t lastProgress_ = 0;
};

}  // namespace qm::sheets
