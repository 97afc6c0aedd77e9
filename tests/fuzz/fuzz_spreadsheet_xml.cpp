// XML Spreadsheet 2003 scanned as text.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/markup_strategies.h"

using namespace qm;

// Gives the input straight to the strategy's sheet parse, with the memory cap set before the
// budget is made; a std::exception counts as a refusal, not a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    try {
        sheets::ParseBudget budget;
        (void)sheets::SpreadsheetXmlStrategy().parseAllSheets(fuzz::bytesOf(data, size), {},
                                                              budget);
    } catch (const std::exception&) {
    }
    return 0;
}
