/*
 * Turns the bytes of a binary Excel workbook into sheets of cell values. The workbook stream is
 * taken out of its compound file and walked as a chain of records: first the globals up to their
 * EOF, then the records at each sheet's position. The globals pass must finish first, because cell
 * records only hold indexes into its shared strings and cell formats, and their dates depend on
 * its date mode. Placed cells become a grid per sheet, which the strategy turns into rows. One
 * ParseBudget is handed through all steps and charged as data is collected.
 */
#include "spreadsheet/readers/xls_parser_strategy.h"

#include <QDebug>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "spreadsheet/readers/byte_reader.h"
#include "spreadsheet/readers/compound_file.h"
#include "spreadsheet/readers/excel_format_detector.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/number_text.h"
#include "spreadsheet/readers/placed_grid.h"

namespace qm::sheets {

namespace {

// Types are matched as they stand in the stream. One that a walk does not handle is stepped over
// by its length, so unknown records do no harm to the order.
constexpr std::uint16_t kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F,
                        kContinue = 0x003C, kCodePage = 0x0042, kBoundSheet = 0x0085,
                        kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0, kSst = 0x00FC,
                        kLabelSst = 0x00FD, kSupBook = 0x01AE, kNumber = 0x0203, kLabel = 0x0204,
                        kBoolErr = 0x0205, kString = 0x0207, kRk = 0x027E, kBof = 0x0809,
                        kFormat = 0x041E;

const char* const kOldVersion = "Excel 2.x–4.0 工作簿版本过旧，不受支持（version not supported）";

// The converter of a code page that Excel 5/95 workbooks name in their CODEPAGE record.
const char* codecOf(std::uint16_t codePage) {
    // ASCII is a subset of windows-1252, so 367 can share its converter. A null result makes
    // Globals::bytes throw.
    switch (codePage) {
        case 367:  // ASCII
        case 1252:
        case 32769:
            return "windows-1252";
        case 437:
            return "IBM437";
        case 850:
            return "IBM850";
        case 852:
            return "IBM852";
        case 866:
            return "IBM866";
        case 874:
            return "windows-874";
        case 932:
            return "Shift_JIS";
        case 936:
            return "GBK";
        case 949:
            return "windows-949";
        case 950:
            return "Big5";
        case 1250:
            return "windows-1250";
        case 1251:
            return "windows-1251";
        case 1253:
            return "windows-1253";
        case 1254:
            return "windows-1254";
        case 1255:
            return "windows-1255";
        case 1256:
            return "windows-1256";
        case 1257:
            return "windows-1257";
        case 1258:
            return "windows-1258";
        case 10000:
        case 32768:
            return "macintosh";
        default:
            return nullptr;
    }
}

// A view by offsets, nothing is copied. The 64-bit fields let body plus length be added without
// overflow.
struct Record {
    std::uint16_t type = 0;
    std::int64_t body = 0;  // offset of the body in the stream
    std::int64_t length = 0;
};

// Records from `at`; false at the end or at a record whose body runs past it.
bool nextRecord(const LeBytes& s, std::int64_t& at, Record& r) {
    // A header is 4 bytes, type then length: at 100 with length 10 the body is at 104 and the next
    // record at 114. The position moves only on success, so a caller can probe with a copy of it;
    // the record is overwritten even when its body does not fit.
    if (at < 0 || at + 4 > s.d.size()) return false;
    r.type = s.u16(at);
    r.length = s.u16(at + 2);
    r.body = at + 4;
    if (r.body + r.length > s.d.size()) return false;
    at = r.body + r.length;
    return true;
}

// Characters from `at`, 1 or 2 bytes each, ending at `end`.
QString chars(const LeBytes& s, std::int64_t at, std::int64_t count, bool wide, std::int64_t end) {
    QString out;
    const std::int64_t width = wide ? 2 : 1;
    // Cuts the count to whole characters before the end: 5 bytes left and wide gives 2. An end
    // before the start gives 0.
    count = std::max<std::int64_t>(0, std::min(count, (end - at) / width));
    out.reserve(qsizetype(count));
    for (std::int64_t k = 0; k < count; ++k)
        out += QChar(wide ? char16_t(s.u16(at + 2 * k)) : char16_t(s.u8(at + k)));
    return out;
}

// A string of the shared-string table, read across the SST and its CONTINUE records.
class SstCursor {
public:
    // One segment for each record body, in stream order. The boundaries have to be kept, since
    // character data that goes on in a new segment starts there with a flags byte of its own.
    explicit SstCursor(std::vector<QByteArray> segments) : segs_(std::move(segments)) {}

    bool atEnd() {
        // Used-up and empty segments are passed first, so a trailing empty CONTINUE does not count
        // as one more string.
        skipUsed();
        return seg_ >= segs_.size();
    }

    std::uint8_t byte() {
        skipUsed();
        // Past the end every byte reads as 0; callers tell the end by atEnd().
        if (seg_ >= segs_.size()) return 0;
        return std::uint8_t(segs_[seg_][off_++]);
    }

    // Reads a little-endian value of 2 or 4 bytes, also across segments, with no flags byte
    // expected between the halves.
    std::uint32_t value(int width) {
        while (seg_ < segs_.size() && left() < width && seg_ + 1 < segs_.size()) {
            // The value straddles a record boundary: join the rest with the next segment.
            QByteArray joined = segs_[seg_].mid(off_) + segs_[seg_ + 1];
            // The unread rest goes in front of the next segment: a rest of 05 before a segment
            // starting with 01 reads as 0x0105. The loop repeats while the joined segment is still
            // too short.
            segs_[seg_ + 1] = std::move(joined);
            segs_[seg_].clear();
            ++seg_;
            off_ = 0;
        }
        if (seg_ < segs_.size() && left() >= width) {
            const LeBytes b{segs_[seg_]};
            const std::uint32_t v = width == 2 ? b.u16(off_) : b.u32(off_);
            off_ += width;
            return v;
        }
        // Reached only when the last segment holds too few bytes. Missing bytes count as 0, and a
        // 2-byte value is then the one byte left, or 0.
        if (width == 4) {
            std::uint32_t v = byte();
            v |= std::uint32_t(byte()) << 8;
            v |= std::uint32_t(byte()) << 16;
            v |= std::uint32_t(byte()) << 24;
            return v;
        }
        return byte();
    }

    // The order of reads is the layout: character count, flags, the optional run count (bit 8) and
    // extension size (bit 4), then the characters, then the runs and the extension.
    QString string() {
        const std::uint32_t count = value(2);
        const std::uint8_t flags = byte();
        bool wide = flags & 1;
        const std::uint32_t runs = flags & 8 ? value(2) : 0;
        const std::uint32_t ext = flags & 4 ? value(4) : 0;
        QString out;
        std::int64_t missing = count;
        while (missing > 0) {
            // Characters broken off at a boundary go on after a new flags byte, which may change
            // their width: a string can begin with 1-byte characters and end with 2-byte ones. If
            // the text ends exactly at the boundary, the loop is over and no flags byte is taken.
            if (seg_ < segs_.size() && left() == 0) {
                ++seg_;
                off_ = 0;
                if (seg_ >= segs_.size()) break;
                wide = byte() & 1;
                continue;
            }
            if (seg_ >= segs_.size()) break;
            const std::int64_t width = wide ? 2 : 1;
            if (left() < width) {  // half a character: dropped
                // Marks the segment as used, so the next round moves on; without it the loop would
                // never end.
                off_ = segs_[seg_].size();
                continue;
            }
            // Takes what this segment holds: 10 wide characters missing and 6 bytes left gives 3
            // now and 7 later.
            const std::int64_t take = std::min<std::int64_t>(missing, left() / width);
            const LeBytes b{segs_[seg_]};
            out.reserve(out.size() + qsizetype(take));
            for (std::int64_t k = 0; k < take; ++k)
                out += QChar(wide ? char16_t(b.u16(off_ + 2 * k)) : char16_t(b.u8(off_ + k)));
            off_ += take * width;
            missing -= take;
        }
        // Formatting runs take 4 bytes each, so 2 runs and an extension of 10 skip 18 bytes. This
        // puts the cursor on the next string's count.
        skip(std::int64_t(runs) * 4 + ext);
        return out;
    }

private:
    // Needs seg_ to be a valid index; callers test that first.
    std::int64_t left() const { return segs_[seg_].size() - off_; }
    void skipUsed() {
        while (seg_ < segs_.size() && left() <= 0) {
            ++seg_;
            off_ = 0;
        }
    }
    // Crosses boundaries without taking a flags byte, as only character data has one there.
    void skip(std::int64_t n) {
        while (n > 0 && seg_ < segs_.size()) {
            const std::int64_t step = std::min(n, left());
            off_ += step;
            n -= step;
            if (left() == 0 && n > 0) {
                ++seg_;
                off_ = 0;
            }
        }
    }

    // Held by value, because value() rewrites segments when it joins them. off_ counts within
    // segs_[seg_] and goes back to 0 whenever seg_ moves.
    std::vector<QByteArray> segs_;
    size_t seg_ = 0;
    qsizetype off_ = 0;
};

// What the globals records give to all sheets. cellFormats is indexed by the order of the XF
// records, and formats by format id.
struct Globals {
    std::vector<QString> strings;
    std::vector<std::uint16_t> cellFormats;
    QHash<int, QString> formats;
    bool date1904 = false;
    // Excel 5/95: texts are bytes in the workbook's code page, without a flags byte.
    bool biff5 = false;
    // Stands when there is no CODEPAGE record. The decoder is built at the first text and then
    // kept, so the code page has to be set before that.
    std::uint16_t codePage = 1252;
    std::optional<QStringDecoder> decoder;

    // Goes from the cell's XF index to a format id and its kind. An index past the list, or a
    // serial that gives no date, leaves the plain number. An id without a FORMAT record is judged
    // with an empty format text.
    CellValue number(double n, std::uint16_t xf) const {
        if (xf < cellFormats.size()) {
            const int id = cellFormats[xf];
            if (kindOfFormat(id, formats.value(id)) != FormatKind::number)
                if (const auto d = SheetDateTime::fromSerial(n, date1904)) return *d;
        }
        return n;
    }

    // `count` bytes from `at` in the code page, ending at `end`.
    QString bytes(const LeBytes& s, std::int64_t at, std::int64_t count, std::int64_t end) {
        // An unsupported code page throws here, when a text needs it, and not when its record is
        // read. Stateless decoding keeps a character cut off in one text from leaking into the
        // next.
        if (!decoder) {
            const char* codec = codecOf(codePage);
            if (codec) decoder.emplace(codec, QStringDecoder::Flag::Stateless);
            if (!codec || !decoder->isValid())
                throw XlsFormatError("Excel 5/95 工作簿的代码页 " + std::to_string(codePage) +
                                     " 不受支持");
        }
        // std::clamp needs its bounds in order, so the upper one is held at 0 or more. A negative
        // count becomes 0.
        count = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(0, end - at));
        return decoder->decode(s.d.sliced(qsizetype(at), qsizetype(count)));
    }
    // A record text: 16-bit count then bytes in BIFF5; count, flags, characters in BIFF8.
    std::optional<QString> recordText(const LeBytes& s, std::int64_t at, std::int64_t end);
};

// The position is the offset in the workbook stream where the sheet's own records start.
struct SheetRef {
    QString name;
    std::uint32_t position = 0;
};

double doubleAt(const LeBytes& s, std::int64_t at) {
    const std::uint64_t bits = s.u64(at);
    double d;
    // The bits are copied, since reading them through a cast pointer would break aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// LABEL, RSTRING and STRING text: count, flags, characters, within the record.
std::optional<QString> Globals::recordText(const LeBytes& s, std::int64_t at, std::int64_t end) {
    // An empty optional means the record is too short for the text's header; a count of 0 is an
    // empty text. A count larger than the record is cut at its end.
    if (biff5) {
        if (end - at < 2) return std::nullopt;
        return bytes(s, at + 2, s.u16(at), end);
    }
    if (end - at < 3) return std::nullopt;
    const std::uint16_t count = s.u16(at);
    const bool wide = s.u8(at + 2) & 1;
    return chars(s, at + 3, count, wide, end);
}

}  // namespace

namespace XlsReader {

// Bit 2 marks a signed 30-bit integer, otherwise the upper 30 bits are the top of a double; bit 1
// divides by 100. So 49383 (12345 * 4 + 3) gives 123.45, and 0x3FF00000 gives 1.0. The shift is
// done on the signed value to keep negative integers negative.
double rkValue(std::uint32_t rk) {
    double d;
    if (rk & 2) {
        d = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return rk & 1 ? d / 100 : d;
}

// Walks the whole stream, past each EOF, so references are found wherever they stand.
bool containsExternalReferences(const QByteArray& stream) {
    const LeBytes s{stream};
    std::int64_t at = 0;
    Record r;
    while (nextRecord(s, at, r))
        if (r.type == kSupBook && r.length > 1023) return true;
    return false;
}

std::vector<XlsSheetData> parseWorkbookStream(const QByteArray& stream, ParseBudget& budget) {
    const LeBytes s{stream};
    const std::int64_t end = stream.size();
    Globals g;
    std::vector<SheetRef> sheets;
    // Filled together with sheets, so entry k belongs to sheet k.
    std::vector<std::pair<std::int64_t, std::int64_t>> byteNames;  // BIFF5: where each name is
    std::int64_t at = 0;
    Record r;
    std::int64_t records = 0;
    // Looks at the first record with a position of its own, so the main walk still starts at 0.
    // The BIFF5 layout must be known before any other record is read.
    if (std::int64_t p = 0; nextRecord(s, p, r)) {
        if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
            throw XlsFormatError(kOldVersion);
        if (r.type == kBof && r.length >= 2) {
            const std::uint16_t version = s.u16(r.body);
            if (version == 0x0500) g.biff5 = true;
            if (version >= 0x0200 && version < 0x0500) throw XlsFormatError(kOldVersion);
        }
    }
    while (nextRecord(s, at, r)) {
        ++records;
        // The first EOF closes the globals; what follows is reached through the sheet positions.
        if (r.type == kEof) break;
        switch (r.type) {
            case kFilePass:
                throw XlsFormatError(kPasswordProtected);
            case kDateMode:
                g.date1904 = s.u16(r.body) == 1;
                break;
            case kCodePage:
                g.codePage = s.u16(r.body);
                break;
            case kBoundSheet: {
                SheetRef ref;
                // The stream offset takes the first 4 bytes and the name's length is at 6. BIFF5
                // name bytes follow at 7, while BIFF8 has flags at 7 and characters from 8.
                ref.position = s.u32(r.body);
                if (g.biff5)  // read once the code page is known
                    byteNames.emplace_back(r.body + 7,
                                           std::min<std::int64_t>(s.u8(r.body + 6), r.length - 7));
                else
                    ref.name = chars(s, r.body + 8, s.u8(r.body + 6), s.u8(r.body + 7) & 1, end);
                budget.charge(kCellCost + textCost(256));  // a name has at most 255 characters
                sheets.push_back(std::move(ref));
                break;
            }
            case kXf:
                budget.charge(2);
                // Every XF record must be pushed, in order: cells name their format by this index.
                g.cellFormats.push_back(s.u16(r.body + 2));
                break;
            case kFormat:
                // BIFF5 has a 1-byte length at 2 and the text at 3; BIFF8 has a 2-byte length at
                // 2, flags at 4 and the text at 5. A repeated id replaces the earlier text.
                if (g.biff5 && r.length >= 3) {
                    QString text = g.bytes(s, r.body + 3, s.u8(r.body + 2), r.body + r.length);
                    budget.charge(textCost(text.size()));
                    g.formats.insert(s.u16(r.body), std::move(text));
                } else if (!g.biff5 && r.length >= 2) {
                    QString text =
                        chars(s, r.body + 5, s.u16(r.body + 2), s.u8(r.body + 4) & 1, end);
                    budget.charge(textCost(text.size()));
                    g.formats.insert(s.u16(r.body), std::move(text));
                }
                break;
            case kSst: {
                if (g.biff5) break;
                std::vector<QByteArray> segs{stream.mid(qsizetype(r.body), qsizetype(r.length))};
                std::int64_t next = at;
                Record c;
                while (true) {
                    // Probing with a copy leaves the first record that is no CONTINUE for the main
                    // walk.
                    std::int64_t probe = next;
                    if (!nextRecord(s, probe, c) || c.type != kContinue) break;
                    ++records;
                    segs.push_back(stream.mid(qsizetype(c.body), qsizetype(c.length)));
                    next = probe;
                }
                at = next;
                budget.charge(2 * (next - r.body));
                if (r.length < 8) break;
                SstCursor cursor(std::move(segs));
                // The 8 bytes of string counts are passed over; the table is read until its bytes
                // run out.
                for (int k = 0; k < 8; ++k) cursor.byte();
                while (!cursor.atEnd()) {
                    QString str = cursor.string();
                    budget.charge(textCost(str.size()));
                    growCharged(g.strings, budget);
                    g.strings.push_back(std::move(str));
                }
                break;
            }
            default:
                break;
        }
    }
    // Done after the walk, so a CODEPAGE record behind the sheet list still counts.
    for (size_t k = 0; k < byteNames.size(); ++k)
        sheets[k].name = g.bytes(s, byteNames[k].first, byteNames[k].second, end);
    // Every record once more per sheet at most, all sheets together: shared positions would
    // otherwise walk the same records again for each sheet.
    {
        // Counted anew over the whole stream, as the globals walk stopped at its first EOF.
        std::int64_t p = 0;
        Record x;
        records = 0;
        while (nextRecord(s, p, x)) ++records;
    }
    // One allowance shared by all sheets: 1000 records allow 4000 steps. Once it is used up,
    // further sheets are still listed, but without cells.
    std::int64_t walkLeft = 4 * records;

    std::vector<XlsSheetData> out;
    for (const SheetRef& ref : sheets) {
        std::vector<PlacedCell> cells;
        std::int64_t leftOut = 0;
        const auto put = [&](std::int64_t row, std::int64_t col, CellValue v) {
            // A record may name a column past XFD, which no sheet holds.
            if (col >= kSheetMaxColumns) {
                if (!isEmptyValue(v)) ++leftOut;
                return;
            }
            growCharged(cells, budget);
            if (auto* t = std::get_if<QString>(&v)) budget.charge(textCost(t->size()));
            cells.push_back({row, col, std::move(v)});
        };
        // Where a formula with a text result stands until its STRING record brings the text. Other
        // records in between leave it as it is.
        std::optional<std::pair<std::int64_t, std::int64_t>> pendingFormula;
        std::int64_t p = ref.position;
        while (walkLeft > 0 && nextRecord(s, p, r)) {
            --walkLeft;
            if (r.type == kEof) break;
            const std::int64_t b = r.body, e = r.body + r.length;
            // Cell records share this start of row, column and XF index. For other types the
            // values mean nothing and are not used.
            const std::int64_t row = s.u16(b), col = s.u16(b + 2);
            const std::uint16_t xf = s.u16(b + 4);
            switch (r.type) {
                case kFormula:
                    if (r.length < 14) break;
                    // The formula is not computed; its stored result is taken. Two 0xFF bytes at
                    // the top would make the double a NaN, so they mark another kind: 0 is text to
                    // follow, 1 a boolean, and the rest put no cell.
                    if (s.u8(b + 12) == 0xFF && s.u8(b + 13) == 0xFF) {
                        const std::uint8_t kind = s.u8(b + 6);
                        if (kind == 0)
                            pendingFormula = std::pair{row, col};
                        else if (kind == 1)
                            put(row, col, s.u8(b + 8) != 0);
                    } else {
                        put(row, col, g.number(doubleAt(s, b + 6), xf));
                    }
                    break;
                case kMulRk:
                    if (r.length < 6) break;
                    // Row and first column take 4 bytes, the last column 2, and each cell 6 (XF
                    // index, then RK value). A length of 24 gives 3 cells, at offsets 4, 10 and
                    // 16.
                    for (std::int64_t k = 0; k < (r.length - 6) / 6; ++k) {
                        const std::int64_t at6 = b + 4 + 6 * k;
                        put(row, col + k, g.number(XlsReader::rkValue(s.u32(at6 + 2)), s.u16(at6)));
                    }
                    break;
                case kRString:
                case kLabel:
                    if (r.length < 6) break;
                    if (auto t = g.recordText(s, b + 6, e)) put(row, col, std::move(*t));
                    break;
                case kLabelSst:
                    if (g.biff5 || r.length < 10) break;
                    // An index past the table puts no cell.
                    if (const std::uint32_t i = s.u32(b + 6); i < g.strings.size())
                        put(row, col, g.strings[i]);
                    break;
                case kNumber:
                    if (r.length < 14) break;
                    put(row, col, g.number(doubleAt(s, b + 6), xf));
                    break;
                case kBoolErr:
                    if (r.length < 8) break;
                    // The byte at 7 tells an error from a boolean; errors put no cell.
                    if (s.u8(b + 7) == 0) put(row, col, s.u8(b + 6) != 0);
                    break;
                case kString:
                    // STRING has no row or column, so its text starts at the body. Without a
                    // waiting formula it is ignored.
                    if (pendingFormula) {
                        if (auto t = g.recordText(s, b, e))
                            put(pendingFormula->first, pendingFormula->second, std::move(*t));
                        pendingFormula.reset();
                    }
                    break;
                case kRk:
                    if (r.length < 10) break;
                    put(row, col, g.number(XlsReader::rkValue(s.u32(b + 6)), xf));
                    break;
                default:
                    break;
            }
        }
        XlsSheetData sheet;
        sheet.name = ref.name;
        sheet.grid = gridOfPlaced(cells, budget);
        // Must follow the assignment of the grid, which would overwrite it.
        sheet.grid.cellsLeftOut = leftOut;
        sheet.rowCount = sheet.grid.rowCount;
        sheet.columnCount = sheet.grid.width;
        out.push_back(std::move(sheet));
    }
    return out;
}

std::vector<XlsSheetData> read(const QByteArray& bytes, ParseBudget& budget) {
    // Tested on the raw bytes first, since such old files are bare record streams without a
    // compound file around them.
    if (ExcelFormatDetector::isOldBiff(bytes)) throw XlsFormatError(kOldVersion);
    const CompoundFile cf = CompoundFile::parse(bytes, budget);
    return parseWorkbookStream(cf.readWorkbookStream(budget), budget);
}

}  // namespace XlsReader

QList<ExcelSheetInfo> XlsParserStrategy::parseAllSheets(const QByteArray& bytes, const QString&,
                                                        ParseBudget& budget) const {
    if (ExcelFormatDetector::isOldBiff(bytes)) throw XlsFormatError(kOldVersion);
    const CompoundFile cf = CompoundFile::parse(bytes, budget);
    const QByteArray stream = cf.readWorkbookStream(budget);
    // Only writes a debug message; parsing goes on either way.
    if (XlsReader::containsExternalReferences(stream))
        qDebug().noquote() << QStringLiteral(
            "[excel] 检测到 xls 可能包含外部数据源引用，解析结果可能不完整");
    QList<ExcelSheetInfo> out;
    for (const XlsSheetData& sheet : XlsReader::parseWorkbookStream(stream, budget)) {
        ExcelSheetInfo info = sheetOf(sheet.name, sheet.grid, budget);
        // Set after sheetOf, whose result replaces the whole info.
        info.rowCount = sheet.rowCount;
        info.columnCount = sheet.columnCount;
        out << std::move(info);
    }
    return out;
}

}  // namespace qm::sheets
