// The strict decoder on xlsx parts: the sheet, the shared strings, the styles, the workbook
// and its relationships, cut at pairs of zero bytes. The sheet and string parts are also held
// against QXmlStreamReader: what the linear scanner reads, it must read the same.
#include <cstdlib>

#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/table_decoder.h"
#include "spreadsheet/readers/xml_events.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    const auto p = fuzz::partsOf(fuzz::bytesOf(data, size), 5);
    const QByteArray zip = fuzz::zipInMemory({{"xl/worksheets/sheet1.xml", p[0]},
                                              {"xl/sharedStrings.xml", p[1]},
                                              {"xl/styles.xml", p[2]},
                                              {"xl/workbook.xml", p[3]},
                                              {"xl/_rels/workbook.xml.rels", p[4]}});
    for (int i : {0, 1}) {
        const auto ours = sheets::testing::scannerEvents(p[size_t(i)]);
        if (ours && ours != sheets::testing::qtEvents(p[size_t(i)])) std::abort();
    }
    try {
        sheets::ParseBudget budget;
        (void)sheets::TableDecoder::decodeArchive(zip, budget);
    } catch (const std::exception&) {
    }
    return 0;
}
