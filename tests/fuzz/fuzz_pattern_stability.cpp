// Saving is a fixed point: a document read from any bytes, saved, read and saved again gives
// the same bytes both times.
#include <cstdio>

#include "compat/pattern_model.h"
#include "fuzz/fuzz_support.h"

using qm::model::PatternModel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<qm::Json> raw = qm::fuzz::jsonOf(data, size);
    if (!raw) return 0;
    QByteArray first;
    try {
        first = qm::json::dump(PatternModel::fromJson(*raw).toJson());
    } catch (const std::exception&) {
        return 0;
    }
    QByteArray second;
    try {
        second = qm::json::dump(PatternModel::fromJson(qm::json::parse(first)).toJson());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "saved document does not read back: %s\n%s\n", e.what(),
                     first.constData());
        std::abort();
    }
    if (first != second) {
        std::fprintf(stderr, "second save differs\nfirst:  %s\nsecond: %s\n", first.constData(),
                     second.constData());
        std::abort();
    }
    return 0;
}
