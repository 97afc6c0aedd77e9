// The own xlsx reader's scanning of the workbook parts: the input holds the sheet, the shared
// strings, the styles, the workbook and its relationships, cut at pairs of zero bytes.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/xlsx_zip_strategy.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    const auto p = fuzz::partsOf(fuzz::bytesOf(data, size), 5);
    const QByteArray zip = fuzz::zipInMemory({{"xl/worksheets/sheet1.xml", p[0]},
                                              {"xl/sharedStrings.xml", p[1]},
                                              {"xl/styles.xml", p[2]},
                                              {"xl/workbook.xml", p[3]},
                                              {"xl/_rels/workbook.xml.rels", p[4]}});
    try {
        sheets::ParseBudget budget;
        (void)sheets::XlsxZipStrategy().parseAllSheets(zip, {}, budget);
    } catch (const std::exception&) {
    }
    return 0;
}
