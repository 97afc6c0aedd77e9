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

std::int64_t ReadBudget::quietMs(std::int64_t progress) const {
    // In whole milliseconds, without overflow however far the counter went.
    const std::int64_t perMs = rules_.quietNsPerUnit > 0 ? 1'000'000 / rules_.quietNsPerUnit : 0;
    return perMs > 0 ? progress / perMs : 0;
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
    } else if (cpuMs - markCpuMs_ >= std::max(rules_.stallCpuMs, quietMs(lastProgress_))) {
        return Verdict::stalled;
    }
    return Verdict::goOn;
}

}  // namespace qm::sheets
