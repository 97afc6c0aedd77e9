// csv: strict UTF-8, quoted fields, the padded grid and the sheet built from it.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/table_parser_strategy.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    try {
        sheets::ParseBudget budget;
        (void)sheets::TableParserStrategy().parseAllSheets(fuzz::bytesOf(data, size),
                                                           QStringLiteral("f.csv"), budget);
    } catch (const std::exception&) {
    }
    return 0;
}
