#pragma once
// How long the reader process may go on: its budget follows the work it reports (bytes read,
// inflated, made and sent), not the clock, so an ordinary file opens however slow or busy the
// machine, and a shape whose cost grows faster than the file ends soon. The reader's processor
// time is what is weighed (a busy machine slows its wall time, not that); the wall clock only
// ends a reader that neither works nor advances.
//
// Pure: the caller gives the times and the progress it sees.

#include <cstdint>

namespace qm::sheets {

struct ReadBudgetRules {
    // Processor time any read may take before the cost per unit is weighed: starting the
    // process and small files.
    std::int64_t graceCpuMs = 5'000;
    // The most processor time a unit of progress may cost over the whole read, on average.
    // The readers need a few nanoseconds a unit; this is hundreds of times that, so a machine
    // several times slower still reads every ordinary file.
    std::int64_t mostNsPerUnit = 2'000;
    // A stall: this much processor time with less than `stallLeastUnits` of progress. The
    // readers report as they inflate and make cells, so an ordinary read advances by
    // megabytes in any second of its processor time; one that slows as it grows falls below
    // this soon, whatever it did before.
    std::int64_t stallCpuMs = 20'000;
    std::int64_t stallLeastUnits = 4 << 20;
    // A reader that does not advance at all for this long is stuck, however busy the machine:
    // even a small share of a processor makes some progress in that time.
    std::int64_t stuckWallMs = 180'000;
};

class ReadBudget {
public:
    enum class Verdict { goOn, stalled, tooSlow, stuck };

    explicit ReadBudget(const ReadBudgetRules& rules = {}) : rules_(rules) {}

    // The reader's processor time and its progress so far, at wall time `wallMs`: whether it
    // may go on. Times and progress never go back.
    Verdict look(std::int64_t wallMs, std::int64_t cpuMs, std::int64_t progress);

    const ReadBudgetRules& rules() const { return rules_; }

private:
    ReadBudgetRules rules_;
    // Where the stall window started: the processor time and the progress then.
    std::int64_t markCpuMs_ = 0;
    std::int64_t markProgress_ = 0;
    // The wall time progress last changed, and what it was.
    std::int64_t advancedWallMs_ = 0;
    std::int64_t lastProgress_ = 0;
};

}  // namespace qm::sheets
