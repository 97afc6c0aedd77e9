// The whole parse of a spreadsheet file: detection, every reader of its kind, the sheets.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    // The file name only matters to csv: the last byte picks one.
    const QString name =
        size && data[size - 1] & 1 ? QStringLiteral("f.csv") : QStringLiteral("f.xlsx");
    try {
        const auto sheets = sheets::parseBytes(fuzz::bytesOf(data, size), name);
        for (const auto& s : sheets)
            (void)s.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
    }
    return 0;
}
