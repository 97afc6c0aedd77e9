// The BIFF8 records of a workbook stream: globals, shared strings across CONTINUE, sheets.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/xls_parser_strategy.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    try {
        sheets::ParseBudget budget;
        (void)sheets::XlsReader::containsExternalReferences(fuzz::bytesOf(data, size));
        (void)sheets::XlsReader::parseWorkbookStream(fuzz::bytesOf(data, size), budget);
    } catch (const std::exception&) {
    }
    return 0;
}
