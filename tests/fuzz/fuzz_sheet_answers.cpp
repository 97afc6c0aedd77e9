// The spreadsheet reader's answer as the program reads it: the first byte chooses the shared
// sheets, read in place, or the head and message on the channel; every cell of what is
// accepted is then read.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/process/sheet_transfer.h"

using namespace qm;

namespace {

void readEveryCell(const QList<sheets::ExcelSheetInfo>& list) {
    std::size_t sum = 0;
    for (const auto& s : list)
        for (qsizetype r = 0; r < s.rows.size(); ++r)
            for (qsizetype c = 0; c < s.rows.cellCount(r); ++c) {
                const QStringView v = s.rows.cell(r, c);
                if (!v.isEmpty()) sum += v.front().unicode() + v.back().unicode();
            }
    if (sum == 1) std::abort();  // never: the reads are not left out
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    sheets::TransferLimits limits;
    limits.maxBytes = 64 << 20;
    try {
        if (data[0] == 0) {
            // Aligned as a mapping is.
            auto held = std::make_shared<std::vector<std::uint64_t>>((size + 14) / 8);
            std::memcpy(held->data(), data + 1, size - 1);
            readEveryCell(sheets::decodeSheets(reinterpret_cast<const char*>(held->data()),
                                               size - 1, held, limits));
        } else {
            std::size_t at = 1;
            readEveryCell(sheets::readSheets(
                [&](void* into, std::size_t n, int*) {
                    if (size - at < n) throw sheets::TransferDamaged("cut");
                    std::memcpy(into, data + at, n);
                    at += n;
                },
                limits));
        }
    } catch (const std::exception&) {
    }
    return 0;
}
