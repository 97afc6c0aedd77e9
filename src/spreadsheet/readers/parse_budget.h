#pragma once
// What one parse may hold: inflated entries, decoded text, strings, cells and rows are charged
// as they are made, and a parse that would go beyond the cap stops with a note.

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace qm::sheets {

class ParseLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ParseBudget {
public:
    explicit ParseBudget(std::int64_t cap = defaultCap()) : cap_(cap) {}

    // Throws ParseLimitError when the parse would hold more than the cap.
    void charge(std::int64_t bytes);
    std::int64_t used() const { return used_; }
    std::int64_t cap() const { return cap_; }

    static std::int64_t defaultCap();
    // 1 GiB unless a test sets another; 0 restores the default.
    static void setDefaultCap(std::int64_t bytes);

private:
    std::int64_t cap_;
    std::int64_t used_ = 0;
};

// What a stored cell, string or text costs, roughly, in bytes.
constexpr std::int64_t kCellCost = 48;
inline std::int64_t textCost(std::int64_t chars) {
    return 32 + 2 * chars;
}

}  // namespace qm::sheets
