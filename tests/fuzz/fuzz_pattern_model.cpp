// The template document reader: any bytes either read as a document or are refused with an
// exception; a document read is written back.
#include "compat/pattern_model.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<qm::Json> raw = qm::fuzz::jsonOf(data, size);
    if (!raw) return 0;
    try {
        const qm::model::PatternModel doc = qm::model::PatternModel::fromJson(*raw);
        (void)qm::json::dump(doc.toJson());
    } catch (const std::exception&) {
    }
    return 0;
}
