#include "spreadsheet/readers/parse_budget.h"

#include <string>

namespace qm::sheets {

namespace {
constexpr std::int64_t kDefaultCap = std::int64_t(1) << 30;
std::atomic<std::int64_t> g_cap{kDefaultCap};
}  // namespace

void ParseBudget::charge(std::int64_t bytes) {
    // Refused before it is held: what a parse has charged never passes the cap.
    if (used_ + bytes > cap_) {
        throw ParseLimitError("解析所需内存超过上限 " + std::to_string(cap_ >> 20) + " MiB");
    }
    used_ += bytes;
}

std::int64_t ParseBudget::defaultCap() {
    return g_cap.load();
}

void ParseBudget::setDefaultCap(std::int64_t bytes) {
    g_cap.store(bytes > 0 ? bytes : kDefaultCap);
}

}  // namespace qm::sheets
