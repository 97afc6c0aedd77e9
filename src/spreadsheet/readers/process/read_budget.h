#pragma once
// How long the reader process may go on. Its processor time is bounded by the size of the file
// it reads: a base for starting and small files, and a fixed allowance for each MiB, far more
// than any ordinary file needs on a machine several times slower, so a shape whose cost grows
// faster than the file (parts inflating to hundreds of MB of blanks, sizes it only declares)
// ends within seconds for each MiB it has. Within that bound, progress (what the reader has
// read of the file, and inflated from it: parse_budget.h's ReadProgress) tells a reader that
// stopped advancing: one that spends a long stretch of processor time without it (longer the
// further it has come) has stalled, and one that makes none for minutes of wall time, however
// busy the machine, is stuck.
//
// Pure: the caller gives the times and the progress it sees.

#include <cstdint>

namespace qm::sheets {

struct ReadBudgetRules {
    // Processor time any read may take: starting the process and small files.
    std::int64_t graceCpuMs = 10'000;
    // Processor time each MiB of the file adds. The readers need a few hundred milliseconds
    // for a MiB of the densest ordinary workbook; this is several times that again.
    std::int64_t cpuMsPerMib = 2'000;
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

// The processor time a file of `fileBytes` may take under `rules`.
std::int64_t cpuAllowanceMs(const ReadBudgetRules& rules, std::int64_t fileBytes);

// The reader's own processor-time limit, in whole seconds: a little past the allowance, so that
// the program, which looks every so often, stops it first and says why.
long readerCpuLimitSeconds(const ReadBudgetRules& rules, std::int64_t fileBytes);

class ReadBudget {
public:
    enum class Verdict { goOn, stalled, tooSlow, stuck };

    explicit ReadBudget(const ReadBudgetRules& rules = {}, std::int64_t fileBytes = 0)
        : rules_(rules), allowanceMs_(cpuAllowanceMs(rules, fileBytes)) {}

    // The reader's processor time and its progress so far, at wall time `wallMs`: whether it
    // may go on. Progress is the reader's word: one that goes back or below zero is no
    // progress.
    Verdict look(std::int64_t wallMs, std::int64_t cpuMs, std::int64_t progress);

    const ReadBudgetRules& rules() const { return rules_; }
    std::int64_t allowanceMs() const { return allowanceMs_; }
    // The progress taken so far, as clamped.
    std::int64_t progress() const { return lastProgress_; }

private:
    // The quiet stretch a read that has come this far may take.
    std::int64_t quietMs(std::int64_t progress) const;

    ReadBudgetRules rules_;
    std::int64_t allowanceMs_;
    // Where the stall window started: the processor time and the progress then.
    std::int64_t markCpuMs_ = 0;
    std::int64_t markProgress_ = 0;
    // The wall time progress last grew, and what it was.
    std::int64_t advancedWallMs_ = 0;
    std::int64_t lastProgress_ = 0;
};

}  // namespace qm::sheets
