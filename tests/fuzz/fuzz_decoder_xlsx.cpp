// The strict decoder on xlsx parts: the sheet, the shared strings, the styles, the workbook
// and its relationships, cut at pairs of zero bytes. The sheet and string parts are also held
// against QXmlStreamReader: what the linear scanner reads, it must read the same, and a
// workbook whose parts carry a comment (which leaves them to QXmlStreamReader) must decode
// to the same sheets.
#include <QStringList>
#include <cstdlib>
#include <optional>

#include "fuzz/fuzz_sheets.h"
#include "fuzz/fuzz_support.h"
#include "spreadsheet/readers/table_decoder.h"
#include "spreadsheet/readers/xml_events.h"

using namespace qm;

namespace {

// The part with an empty comment after its declaration, if it has one.
QByteArray withComment(const QByteArray& part) {
    qsizetype at = part.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (part.mid(at).startsWith("<?xml")) {
        at = part.indexOf("?>", at);
        if (at < 0) return part;
        at += 2;
    }
    return part.left(at) + "<!---->" + part.mid(at);
}

// The sheets as text, or nullopt when the decoder refused the workbook.
std::optional<QStringList> decode(const QByteArray& zip, bool& limited) {
    try {
        sheets::ParseBudget budget;
        QStringList out;
        for (const auto& s : sheets::TableDecoder::decodeArchive(zip, budget)) {
            out << QStringLiteral("%1 %2x%3").arg(s.name).arg(s.rowCount).arg(s.columnCount);
            for (const auto& [r, row] : s.grid.rows)
                for (const auto& [c, v] : row.cells)
                    out << QStringLiteral("%1,%2 %3 ").arg(r).arg(c).arg(v.index()) +
                               sheets::cellTextForm(v);
        }
        return out;
    } catch (const sheets::ParseLimitError&) {
        limited = true;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

QByteArray workbook(const std::vector<QByteArray>& p) {
    return fuzz::zipInMemory({{"xl/worksheets/sheet1.xml", p[0]},
                              {"xl/sharedStrings.xml", p[1]},
                              {"xl/styles.xml", p[2]},
                              {"xl/workbook.xml", p[3]},
                              {"xl/_rels/workbook.xml.rels", p[4]}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::capSheetParses();
    auto p = fuzz::partsOf(fuzz::bytesOf(data, size), 5);
    for (int i : {0, 1}) {
        const auto ours = sheets::testing::scannerEvents(p[size_t(i)]);
        if (ours && ours != sheets::testing::qtEvents(p[size_t(i)])) std::abort();
    }
    bool limited = false;
    const auto linear = decode(workbook(p), limited);
    p[0] = withComment(p[0]);
    p[1] = withComment(p[1]);
    const auto viaQt = decode(workbook(p), limited);
    if (!limited && linear != viaQt) std::abort();
    return 0;
}
