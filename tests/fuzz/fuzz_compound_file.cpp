// The compound-file container of xls: header, allocation tables, directory, workbook stream.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/compound_file.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    try {
        sheets::ParseBudget budget;
        const auto cf = sheets::CompoundFile::parse(fuzz::bytesOf(data, size), budget);
        (void)cf.readWorkbookStream(budget);
    } catch (const std::exception&) {
    }
    return 0;
}
