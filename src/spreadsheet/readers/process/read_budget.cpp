#include "spreadsheet/readers/process/read_budget.h"

namespace qm::sheets {

ReadBudget::Verdict ReadBudget::look(std::int64_t wallMs, std::int64_t cpuMs,
                                     std::int64_t progress) {
    if (progress != lastProgress_) {
        lastProgress_ = progress;
        advancedWallMs_ = wallMs;
    } else if (wallMs - advancedWallMs_ >= rules_.stuckWallMs) {
        return Verdict::stuck;
    }
    if (progress - markProgress_ >= rules_.stallLeastUnits) {
        markProgress_ = progress;
        markCpuMs_ = cpuMs;
    } else if (cpuMs - markCpuMs_ >= rules_.stallCpuMs) {
        return Verdict::stalled;
    }
    // What the progress so far has earned, on top of the grace, in whole milliseconds.
    const std::int64_t earnedMs = progress / 1'000'000 * rules_.mostNsPerUnit +
                                  progress % 1'000'000 * rules_.mostNsPerUnit / 1'000'000;
    if (cpuMs > rules_.graceCpuMs + earnedMs) return Verdict::tooSlow;
    return Verdict::goOn;
}

}  // namespace qm::sheets
