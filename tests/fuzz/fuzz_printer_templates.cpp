// Printer templates as the cloud sends them: each model's record read and written back.
#include "fuzz/fuzz_support.h"
#include "ribbonjet/models/base_printer_info_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<qm::Json> raw = qm::fuzz::jsonOf(data, size);
    if (!raw) return 0;
    try {
        (void)rj::models::BasePrinterInfoTemplate::fromJson(*raw).toJson();
    } catch (const std::exception&) {
    }
    return 0;
}
