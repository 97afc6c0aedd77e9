#include "spreadsheet/readers/process/read_budget.h"

#include <algorithm>

namespace qm::sheets {

std::int64_t cpuAllowanceMs(const ReadBudgetRules& rules, std::int64_t fileBytes) {
    // Up to the largest file any reader takes, so the product stays far from overflow.
    const std::int64_t bytes = std::clamp<std::int64_t>(fileBytes, 0, std::int64_t(1) << 40);
    const std::int64_t mib = std::int64_t(1) << 20;
    return rules.graceCpuMs + bytes / mib * rules.cpuMsPerMib +
           (bytes % mib) * rules.cpuMsPerMib / mib;
}

long readerCpuLimitSeconds(const ReadBudgetRules& rules, std::int64_t fileBytes) {
    return long(cpuAllowanceMs(rules, fileBytes) / 1000 + 2);
}

ReadBudget::Verdict ReadBudget::look(std::int64_t wallMs, std::int64_t cpuMs,
                                     std::int64_t progress) {
    if (progress > lastProgress_) {
        lastProgress_ = progress;
        advancedWallMs_ = wallMs;
    } else if (wallMs - advancedWallMs_ >= rules_.stuckWallMs) {
        return Verdict::stuck;
    }
    if (cpuMs > allowanceMs_) return Verdict::tooSlow;
    if (lastProgress_ - markProgress_ >= rules_.stallLeastUnits) {
        markProgress_ = lastProgress_;
        markCpuMs_ = cpuMs;
    } else if (cpuMs - markCpuMs_ >= rules_.stallCpuMs) {
        return Verdict::stalled;
    }
    return Verdict::goOn;
}

}  // namespace qm::sheets
