/*
 * Sets how much processor time a read may use and judges, from figures the caller samples, whether
 * it may go on. The allowance grows with file size and values yielded; look keeps the highest
 * counts seen and tests them against three separate limits. Successive calls share that state, so
 * times must come from the same clocks throughout.
 */
#include "spreadsheet/readers/process/read_budget.h"

#include <algorithm>

namespace qm::sheets {

std::int64_t mostValues(std::int64_t capBytes) {
    return std::max<std::int64_t>(0, capBytes) / kLeastValueBytes;
}

// Whole units and remainders are multiplied apart to keep products small. With the default rules,
// 2.5 MiB and 1,500,000 values give 10,000 + 4,000 + 1,000 + 4,000 + 2,000 = 21,000 ms, which
// readerCpuLimitSeconds turns into 23 s.
std::int64_t cpuAllowanceMs(const ReadBudgetRules& rules, std::int64_t fileBytes,
                            std::int64_t values) {
    // Up to the largest file and the most values any reader takes, so the products stay far
    // from overflow.
    const std::int64_t bytes = std::clamp<std::int64_t>(fileBytes, 0, std::int64_t(1) << 40);
    const std::int64_t made = std::clamp<std::int64_t>(values, 0, std::int64_t(1) << 40);
    const std::int64_t mib = std::int64_t(1) << 20;
    const std::int64_t perValue = std::max<std::int64_t>(0, rules.cpuNsPerValue);
    return rules.graceCpuMs + bytes / mib * rules.cpuMsPerMib +
           (bytes % mib) * rules.cpuMsPerMib / mib + made / 1'000'000 * perValue +
           made % 1'000'000 * perValue / 1'000'000;
}

long readerCpuLimitSeconds(const ReadBudgetRules& rules, std::int64_t fileBytes,
                           std::int64_t mostValues) {
    return long(cpuAllowanceMs(rules, fileBytes, mostValues) / 1000 + 2);
}

std::int64_t ReadBudget::quietMs(std::int64_t progress) const {
    // In whole milliseconds, without overflow however far the counter went.
    const std::int64_t perMs = rules_.quietNsPerUnit > 0 ? 1'000'000 / rules_.quietNsPerUnit : 0;
    return perMs > 0 ? progress / perMs : 0;
}

ReadBudget::Verdict ReadBudget::look(std::int64_t wallMs, std::int64_t cpuMs, std::int64_t progress,
                                     std::int64_t values) {
    // Comes before the time check, so that new values earn their time first.
    if (values > values_) {
        values_ = std::min(values, mostValues_);
        allowanceMs_ = cpuAllowanceMs(rules_, fileBytes_, values_);
    }
    if (progress > lastProgress_) {
        lastProgress_ = progress;
        advancedWallMs_ = wallMs;
    } else if (wallMs - advancedWallMs_ >= rules_.stuckWallMs) {
        return Verdict::stuck;
    }
    if (cpuMs > allowanceMs_) return Verdict::tooSlow;
    // The window moves only after enough progress in total, so a trickle resets the stuck clock
    // above but can still stall.
    if (lastProgress_ - markProgress_ >= rules_.stallLeastUnits) {
        markProgress_ = lastProgress_;
        markCpuMs_ = cpuMs;
    } else if (cpuMs - markCpuMs_ >= std::max(rules_.stallCpuMs, quietMs(lastProgress_))) {
        return Verdict::stalled;
    }
    return Verdict::goOn;
}

}  // namespace qm::sheets
