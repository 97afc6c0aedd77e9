// Printer answers: the first byte picks the reader (VTL, Tessel, TSPL, Tessel TLV payloads,
// access-point lists), the rest is what the printer sent.
#include <iterator>

#include "fuzz/fuzz_support.h"
#include "ribbonjet/isa/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Entry = int (*)(const std::uint8_t*, std::size_t);
    static const Entry entries[] = {rj::isa::fuzz::vtlAnswers, rj::isa::fuzz::tesselAnswers,
                                    rj::isa::fuzz::tsplAnswers, rj::isa::fuzz::tlvPayload,
                                    rj::isa::fuzz::ssidList};
    if (size == 0) return 0;
    return entries[data[0] % std::size(entries)](data + 1, size - 1);
}
