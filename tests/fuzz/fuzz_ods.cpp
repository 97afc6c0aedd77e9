// The decoder's ods tables: the input is content.xml.
#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/table_decoder.h"

using namespace qm;

// Packs the input as content.xml, beside a mimetype entry, into a zip built in memory, so the
// fuzzer's bytes reach the table decoder without having to form an archive themselves; a
// std::exception counts as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    const QByteArray zip =
        fuzz::zipInMemory({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                           {"content.xml", fuzz::bytesOf(data, size)}});
    try {
        sheets::ParseBudget budget;
        (void)sheets::TableDecoder::decodeArchive(zip, budget);
    } catch (const std::exception&) {
    }
    return 0;
}
