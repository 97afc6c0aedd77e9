#include "spreadsheet/readers/table_decoder.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/number_text.h"
#include "spreadsheet/readers/placed_grid.h"
#include "spreadsheet/readers/strict_xml_scanner.h"
#include "spreadsheet/readers/text_scan.h"
#include "spreadsheet/readers/zip_archive.h"

namespace qm::sheets {

namespace {

constexpr std::int64_t kTableDecoderMaxRows = 1'048'576;
constexpr std::int64_t kTableDecoderMaxColumns = 16'384;
const QString kRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWorksheetType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

bool tableDecoderIsEmptyValue(const CellValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    const auto* s = std::get_if<QString>(&v);
    return s && s->isEmpty();
}

// The decoder's grid: empty values are no cells. With rows built as they come, it holds one
// row at a time.
struct GridBuilder {
    ParseBudget& budget;
    GridCollector cells{budget, kTableDecoderMaxRows, kTableDecoderMaxColumns, false};
    std::unique_ptr<ExcelSheetBuilder::SheetStream> stream;

    void buildRows() {
        stream = std::make_unique<ExcelSheetBuilder::SheetStream>(budget);
        cells.streamTo(stream.get());
    }
    void put(std::int64_t row, std::int64_t col, CellValue v) { cells.put(row, col, std::move(v)); }
    std::int64_t& cellsLeftOut() { return cells.leftOut(); }

    // `width`: at least so many columns wherever there is a row.
    DecodedSheet finish(QString name, std::int64_t width = 0) {
        DecodedSheet s;
        s.name = std::move(name);
        s.grid = cells.finish();
        s.rowCount = s.grid.rowCount;
        s.columnCount = std::max(s.grid.width, s.rowCount > 0 ? width : 0);
        s.grid.width = s.columnCount;
        for (auto& [r, row] : s.grid.rows) row.length = s.columnCount;
        if (stream) s.data = stream->finish(s.columnCount);
        return s;
    }
};

// QXmlStreamReader over a part, pulled through a device a block at a time: given the bytes
// whole, it would first decode them to one text twice their size.
// What QXmlStreamReader holds for each attribute of the element it stands at (the names, the
// value and their strings): a tag of a million attributes holds about 170 MB.
constexpr std::int64_t kSlowAttributeCost = 176;
// What its walk over one element is charged, as if held: a part that would take it through
// more elements than the cap's worth of cells is refused before the walk starts, not minutes
// into it.
constexpr std::int64_t kSlowElementCost = 16;

struct PartShape {
    std::int64_t elements = 0;
    std::int64_t mostAttributes = 0;
    // The most bytes from one '<' to the next: bounds the longest text the reader holds as one
    // string (a run of white space a gigabyte long is one), two bytes a character.
    std::int64_t longestGap = 0;
};

// One pass over the part: its start tags, the most attributes one of them holds, and the
// longest stretch between tags.
PartShape tableDecoderShapeOf(QByteArrayView xml) {
    PartShape shape;
    const char* const d = xml.data();
    const qsizetype n = xml.size();
    const auto skipPast = [&](qsizetype from, QByteArrayView end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    qsizetype last = 0;
    for (qsizetype i = 0; i < n;) {
        const void* lt = std::memchr(d + i, '<', size_t(n - i));
        if (!lt) break;
        i = static_cast<const char*>(lt) - d + 1;
        shape.longestGap = std::max<std::int64_t>(shape.longestGap, i - 1 - last);
        last = i - 1;
        if (i >= n) break;
        if (d[i] == '/') continue;
        if (d[i] == '?') {
            i = skipPast(i, "?>");
            continue;
        }
        if (d[i] == '!') {
            i = xml.sliced(i).startsWith("!--")        ? skipPast(i + 3, "-->")
                : xml.sliced(i).startsWith("![CDATA[") ? skipPast(i, "]]>")
                                                       : skipPast(i, ">");
            continue;
        }
        ++shape.elements;
        std::int64_t attributes = 0;
        char quote = 0;
        for (; i < n; ++i) {
            const char c = d[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++attributes;
            } else if (c == '>') {
                break;
            }
        }
        shape.mostAttributes = std::max(shape.mostAttributes, attributes);
    }
    shape.longestGap = std::max<std::int64_t>(shape.longestGap, n - last);
    return shape;
}

[[noreturn]] void tableDecoderFail(const QString& what);

// QXmlStreamReader over a part, what it will hold and walk charged first, and a part nested
// deeper than the readers follow refused before the walk.
struct PartReader {
    PartReader(const QByteArray& bytes, ParseBudget& budget, const QString& name)
        : budget_(budget) {
        if (scan::deepestNesting(bytes, scan::kMaxNesting) > scan::kMaxNesting)
            tableDecoderFail(QString::fromStdString(scan::tooDeepNote(name)));
        const PartShape shape = tableDecoderShapeOf(bytes);
        charged_ = shape.elements * kSlowElementCost + shape.mostAttributes * kSlowAttributeCost +
                   2 * shape.longestGap;
        budget.charge(charged_);
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        xml.setDevice(&buffer);
    }
    ~PartReader() { budget_.release(charged_); }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;
    QBuffer buffer;
    QXmlStreamReader xml;

private:
    ParseBudget& budget_;
    std::int64_t charged_ = 0;
};

// What a cell's own text costs; numbers and the like are paid for with the cell.
void chargeText(const CellValue& v, ParseBudget& budget) {
    if (const auto* s = std::get_if<QString>(&v)) budget.charge(textCost(s->size()));
}

[[noreturn]] void tableDecoderFail(const QString& what) {
    throw TableDecoderError(what.toStdString());
}

void tableDecoderCheckXml(const QXmlStreamReader& xml, const QString& part) {
    if (xml.hasError())
        tableDecoderFail(
            QStringLiteral("%1: %2 (line %3)").arg(part, xml.errorString()).arg(xml.lineNumber()));
}

// The whole text below the current element, skipping phonetic runs.
QString tableDecoderTextBelow(QXmlStreamReader& xml, const QString& part) {
    QString out;
    int depth = 1;
    int skip = 0;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (skip || xml.name() == u"rPh") ++skip;
        } else if (xml.isEndElement()) {
            --depth;
            if (skip) --skip;
        } else if (xml.isCharacters() && !skip) {
            out += xml.text();
        }
    }
    tableDecoderCheckXml(xml, part);
    return out;
}

// All text below the current element, child elements' included, as
// readElementText(IncludeChildElements) gives it, walked without recursing.
QString tableDecoderAllTextBelow(QXmlStreamReader& xml) {
    QString out;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        xml.readNext();
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
        else if (xml.isCharacters() || xml.isEntityReference())
            out += xml.text();
    }
    return out;
}

QByteArray tableDecoderEntry(const ZipArchive& zip, const QString& name, ParseBudget& budget,
                             bool) {
    auto b = zip.read(name, budget);
    if (!b) tableDecoderFail(QStringLiteral("cannot read %1").arg(name));
    return *b;
}

// ---- xlsx ----

std::int64_t tableDecoderColumnOfRef(QStringView ref, std::int64_t& row) {
    std::int64_t col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128; ++i) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > kTableDecoderMaxColumns) col = kTableDecoderMaxColumns + 1;
    }
    bool ok = false;
    row = ref.mid(i).toLongLong(&ok);
    if (i == 0 || !ok || row < 1)
        tableDecoderFail(QStringLiteral("bad cell reference %1").arg(ref));
    return col - 1;
}

// How the workbook shows numbers: the kind of each cell format, and its date system.
struct NumberFormats {
    std::vector<FormatKind> kinds;
    bool date1904 = false;
    FormatKind of(int style) const {
        return style >= 0 && style < int(kinds.size()) ? kinds[size_t(style)] : FormatKind::number;
    }
};

CellValue tableDecoderNumberValue(const std::variant<std::int64_t, double>& n, FormatKind kind,
                                  bool date1904) {
    const double d = std::holds_alternative<std::int64_t>(n) ? double(std::get<std::int64_t>(n))
                                                             : std::get<double>(n);
    if (kind != FormatKind::number) {
        if (const auto when = SheetDateTime::fromSerial(d, date1904))
            return kind == FormatKind::date ? when->isoText() : when->timeText();
    }
    if (std::holds_alternative<std::int64_t>(n)) return std::get<std::int64_t>(n);
    return d;
}

// What a cell holds, from its type, number format, <v> and first inline <t>.
CellValue tableDecoderCellValue(QStringView type, FormatKind fmt, bool date1904,
                                const std::optional<QString>& v,
                                const std::optional<QString>& inlineText,
                                const std::vector<QString>& strings) {
    CellValue value;
    if (type == u"s") {
        bool ok = false;
        const qlonglong i = v ? v->trimmed().toLongLong(&ok) : -1;
        if (ok && i >= 0 && i < qlonglong(strings.size())) value = strings[size_t(i)];
    } else if (type == u"b") {
        value = v && *v == u"1";
    } else if (type == u"e" || type == u"str") {
        value = scan::decodeHexEscapes(v.value_or(QString()));
    } else if (type == u"inlineStr") {
        value = scan::decodeHexEscapes(inlineText.value_or(QString()));
    } else if (v) {
        const QByteArray num = v->trimmed().toUtf8();
        const auto n = parseNumber(num);
        if (!n) {
            value = *v;
        } else {
            value = tableDecoderNumberValue(*n, fmt, date1904);
        }
    }
    return value;
}

bool tableDecoderIsAscii(QByteArrayView v) {
    for (const char c : v)
        if (std::uint8_t(c) >= 0x80) return false;
    return true;
}

// Reference text such as "AB12" without going through QString; anything else goes the
// QString way, which also words the refusal.
std::int64_t tableDecoderColumnOfRawRef(QByteArrayView ref, std::int64_t& row) {
    std::int64_t col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + (c - 'A' + 1);
        if (col > kTableDecoderMaxColumns) col = kTableDecoderMaxColumns + 1;
    }
    const qsizetype digits = ref.size() - i;
    std::int64_t r = 0;
    bool plain = i > 0 && digits > 0 && digits <= 15;
    for (qsizetype k = i; plain && k < ref.size(); ++k) {
        if (ref[k] < '0' || ref[k] > '9') plain = false;
        r = r * 10 + (ref[k] - '0');
    }
    if (!plain || r < 1) return tableDecoderColumnOfRef(StrictXmlScanner::decoded(ref), row);
    row = r;
    return col - 1;
}

// The worksheet read by the linear scanner; same cells and charges as the QXmlStreamReader
// loop in decodeXlsx. Throws StrictXmlScanner::Bail where that loop should decide.
DecodedSheet tableDecoderFastWorksheet(QByteArrayView bytes, const QString& name,
                                       ParseBudget& budget, const std::vector<QString>& strings,
                                       const NumberFormats& formats, bool buildRows) {
    StrictXmlScanner xml(bytes);
    GridBuilder grid{budget};
    if (buildRows) grid.buildRows();
    for (auto e = xml.next(); e != StrictXmlScanner::EndDocument; e = xml.next()) {
        if (e != StrictXmlScanner::StartElement) continue;
        const QByteArrayView local = xml.localName();
        if (sameBytes(local, "row") && !xml.attribute("r")) throw StrictXmlScanner::Bail{};
        if (!sameBytes(local, "c")) continue;
        const auto r = xml.attribute("r");
        if (!r) throw StrictXmlScanner::Bail{};
        std::int64_t row = 0;
        const std::int64_t col = tableDecoderColumnOfRawRef(*r, row);
        const QByteArrayView type = xml.attribute("t").value_or(QByteArrayView());
        if (type.contains('&')) throw StrictXmlScanner::Bail{};
        int style = 0;
        if (const auto sv = xml.attribute("s")) {
            bool plain = !sv->isEmpty() && sv->size() <= 9;
            for (const char c : *sv) plain = plain && c >= '0' && c <= '9';
            if (plain) {
                for (const char c : *sv) style = style * 10 + (c - '0');
            } else {
                style = StrictXmlScanner::decoded(*sv).toInt();
            }
        }
        const FormatKind fmt = formats.of(style);
        std::optional<StrictXmlScanner::Content> v, inlineText;
        int depth = 1;
        while (depth > 0) {
            const auto ev = xml.next();
            if (ev == StrictXmlScanner::EndElement) --depth;
            if (ev == StrictXmlScanner::EndDocument) throw StrictXmlScanner::Bail{};
            if (ev != StrictXmlScanner::StartElement) continue;
            if (sameBytes(xml.localName(), "v"))
                v = xml.readElementText();
            else if (sameBytes(xml.localName(), "t") && !inlineText)
                inlineText = xml.readElementText();
            else
                ++depth;
        }
        CellValue value;
        const bool plainV = v && v->isRaw && tableDecoderIsAscii(v->raw);
        if (type.isEmpty() && plainV) {
            if (const auto n = parseNumber(v->raw.trimmed()))
                value = tableDecoderNumberValue(*n, fmt, formats.date1904);
            else
                value = v->toString();
        } else if (sameBytes(type, "s") && plainV) {
            const QByteArrayView digits = v->raw.trimmed();
            bool plain = !digits.isEmpty() && digits.size() <= 15;
            std::int64_t i = 0;
            for (qsizetype k = 0; plain && k < digits.size(); ++k) {
                plain = digits[k] >= '0' && digits[k] <= '9';
                i = i * 10 + (digits[k] - '0');
            }
            if (!plain) {
                bool ok = false;
                i = v->toString().trimmed().toLongLong(&ok);
                if (!ok) i = -1;
            }
            if (i >= 0 && i < std::int64_t(strings.size())) value = strings[size_t(i)];
        } else {
            std::optional<QString> vs, ts;
            if (v) vs = v->toString();
            if (inlineText) ts = inlineText->toString();
            value = tableDecoderCellValue(QString::fromUtf8(type), fmt, formats.date1904, vs, ts,
                                          strings);
        }
        // A shared string is paid for once, with the table: its cells point at it.
        if (!sameBytes(type, "s")) chargeText(value, budget);
        grid.put(row - 1, col, std::move(value));
    }
    return grid.finish(name);
}

// UTF-16 units of valid UTF-8 text: a unit per lead byte, two for a four-byte sequence.
std::int64_t tableDecoderUtf16Units(QByteArrayView utf8) {
    std::int64_t n = 0;
    for (const char c : utf8) {
        const auto b = std::uint8_t(c);
        n += int((b & 0xC0) != 0x80) + int(b >= 0xF0);
    }
    return n;
}

// Start tags `<name` (no prefix) in the bytes.
std::int64_t tableDecoderCountElements(QByteArrayView bytes, const char* name) {
    const QByteArray tag = QByteArray("<") + name;
    std::int64_t n = 0;
    for (qsizetype at = bytes.indexOf(tag); at >= 0; at = bytes.indexOf(tag, at + tag.size())) {
        const qsizetype after = at + tag.size();
        if (after < bytes.size() &&
            (bytes[after] == ' ' || bytes[after] == '>' || bytes[after] == '/' ||
             bytes[after] == '\t' || bytes[after] == '\n' || bytes[after] == '\r'))
            ++n;
    }
    return n;
}

// What a shared string of `units` UTF-16 units holds beside its place in the table: the
// block of its text (header, text, terminator and the allocator's own word), at least 32
// bytes however short the text.
std::int64_t tableDecoderStringCost(std::int64_t units) {
    if (units == 0) return 0;
    return (16 + 2 * (units + 1) + 8 + 15) & ~std::int64_t(15);
}

std::atomic<std::int64_t> g_sharedStringsMade{0};

// Strings that open with a text element holding text (`<si><t>x`): each is made with a
// block of its own, so their count alone can tell that the table will not fit.
std::int64_t tableDecoderCountTexts(QByteArrayView bytes) {
    std::int64_t n = 0;
    for (qsizetype at = bytes.indexOf("<si>"); at >= 0; at = bytes.indexOf("<si>", at + 4)) {
        const QByteArrayView rest = bytes.sliced(at + 4);
        if (!rest.startsWith("<t>") && !rest.startsWith("<t ")) continue;
        const qsizetype close = rest.indexOf('>');
        if (close > 0 && rest[close - 1] != '/' && close + 1 < rest.size() &&
            rest[close + 1] != '<')
            ++n;
    }
    return n;
}

// Shared strings by the linear scanner, as textBelow gathers them. The scan only finds each
// string's runs of text; turning them into strings (most of the work on long texts: decoding
// and the fresh memory the strings take) is shared out over a few threads.
void tableDecoderFastSharedStrings(QByteArrayView bytes, ParseBudget& budget,
                                   std::vector<QString>& strings) {
    struct Run {
        QByteArrayView raw;
        bool references;
    };
    std::vector<Run> runs;
    std::vector<size_t> firstRun;  // per string, its first run; one more entry closes the last
    std::vector<std::int64_t> charged;
    // The table's strings and text elements, counted in the bytes first: what is kept per
    // string is paid for at once, and a table that cannot fit is refused before its scan.
    const std::int64_t expected = tableDecoderCountElements(bytes, "si");
    reserveCharged(firstRun, expected + 1, budget);
    reserveCharged(charged, expected, budget);
    reserveCharged(strings, expected, budget);
    reserveCharged(runs, tableDecoderCountElements(bytes, "t"), budget);
    const std::int64_t least = tableDecoderCountTexts(bytes) * tableDecoderStringCost(1);
    budget.charge(least);
    budget.release(least);
    StrictXmlScanner xml(bytes);
    for (auto e = xml.next(); e != StrictXmlScanner::EndDocument; e = xml.next()) {
        if (e != StrictXmlScanner::StartElement || !sameBytes(xml.localName(), "si")) continue;
        growCharged(firstRun, budget);
        firstRun.push_back(runs.size());
        g_sharedStringsMade.fetch_add(1, std::memory_order_relaxed);
        std::int64_t units = 0;
        int depth = 1;
        int skip = 0;
        while (depth > 0) {
            const auto ev = xml.next();
            if (ev == StrictXmlScanner::StartElement) {
                ++depth;
                if (skip || sameBytes(xml.localName(), "rPh")) ++skip;
            } else if (ev == StrictXmlScanner::EndElement) {
                --depth;
                if (skip) --skip;
            } else if (ev == StrictXmlScanner::Characters) {
                if (skip) continue;
                growCharged(runs, budget);
                runs.push_back({xml.rawText(), xml.textReferences()});
                units += tableDecoderUtf16Units(xml.rawText());
            } else {
                throw StrictXmlScanner::Bail{};
            }
        }
        // Charged before the string is made; what it turns out to take is settled below.
        const std::int64_t cost = tableDecoderStringCost(units);
        budget.charge(cost);
        growCharged(charged, budget);
        charged.push_back(cost);
    }
    const size_t count = firstRun.size();
    firstRun.push_back(runs.size());
    reserveCharged(strings, std::int64_t(count), budget);
    strings.resize(count);
    const auto make = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            QString s;
            for (size_t r = firstRun[i]; r < firstRun[i + 1]; ++r) {
                if (runs[r].references)
                    StrictXmlScanner::appendDecoded(runs[r].raw, s);
                else
                    s += QString::fromUtf8(runs[r].raw);
            }
            strings[i] = scan::decodeHexEscapes(s);
        }
    };
    // Threads only where the texts are long enough to pay for them.
    constexpr qsizetype kBytesPerThread = 8 << 20;
    const int threads = int(std::clamp<qsizetype>(bytes.size() / kBytesPerThread, 1,
                                                  std::clamp(QThread::idealThreadCount(), 1, 8)));
    const size_t step = (count + size_t(threads) - 1) / size_t(threads);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    const auto part = [&](int t) {
        try {
            const size_t from = std::min(count, step * size_t(t));
            make(from, std::min(count, from + step));
        } catch (...) {
            failures[size_t(t)] = std::current_exception();
        }
    };
    if (threads > 1) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads - 1);
        std::vector<QFuture<void>> helpers;
        for (int t = 1; t < threads; ++t)
            helpers.push_back(QtConcurrent::run(&pool, [&part, t] { part(t); }));
        part(0);
        for (QFuture<void>& h : helpers) h.waitForFinished();
    } else {
        part(0);
    }
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    std::int64_t held = 0, paid = 0;
    for (size_t i = 0; i < count; ++i) {
        held += tableDecoderStringCost(strings[i].size());
        paid += charged[i];
    }
    if (held > paid)
        budget.charge(held - paid);  // only where the bytes were not valid UTF-8
    else
        budget.release(paid - held);
}

// The decoder needs a reference on every row and cell: a part whose first row or cell has
// none is refused on its format while it inflates, not after all of it is held. Plain tags
// alone are looked at; a comment, CDATA or instruction before them leaves it to the full read.
std::atomic<std::int64_t> g_referenceBytesVisited{0};

class TableDecoderFirstReferences {
public:
    explicit TableDecoderFirstReferences(QString path) : path_(std::move(path)) {}

    // Each byte is looked at once: a tag cut at the end of what has come so far is taken up
    // where its scan stopped when more comes, never scanned again from its start.
    void operator()(QByteArrayView sofar, bool whole) {
        const auto endsName = [&](qsizetype i) {
            const char c = sofar[i];
            return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r';
        };
        const qsizetype from = pos_;
        while (!done_ && pos_ < sofar.size()) {
            if (tagStart_ < 0) {
                const qsizetype at = sofar.indexOf('<', pos_);
                if (at < 0) {
                    pos_ = sofar.size();
                    break;
                }
                tagStart_ = at;
                nameEnd_ = -1;
                quote_ = 0;
                pos_ = at + 1;
            }
            if (nameEnd_ < 0) {
                while (pos_ < sofar.size() && !endsName(pos_)) ++pos_;
                if (pos_ >= sofar.size()) break;  // cut: wait for more
                nameEnd_ = pos_;
            }
            // The tag's whole start: '>' outside quoted values.
            qsizetype close = -1;
            for (; pos_ < sofar.size(); ++pos_) {
                const char c = sofar[pos_];
                if (quote_) {
                    quote_ = c == quote_ ? 0 : quote_;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '>') {
                    close = pos_;
                    break;
                }
            }
            if (close < 0) break;  // cut: wait for more
            const QByteArrayView name = sofar.sliced(tagStart_ + 1, nameEnd_ - tagStart_ - 1);
            const bool declaration = tagStart_ == 0 && sameBytes(name, "?xml");
            if (!declaration && (name.startsWith('!') || name.startsWith('?'))) done_ = true;
            const bool cell = sameBytes(name, "c");
            if (cell || sameBytes(name, "row")) {
                if (!hasReference(sofar.sliced(nameEnd_, close - nameEnd_)))
                    tableDecoderFail(
                        QStringLiteral("%1: %2 without a reference")
                            .arg(path_, cell ? QStringLiteral("cell") : QStringLiteral("row")));
                done_ = cell;
            }
            pos_ = close + 1;
            tagStart_ = -1;
        }
        g_referenceBytesVisited += std::max<qsizetype>(0, pos_ - from);
        if (whole) done_ = true;
    }

private:
    // An attribute named r among the tag's attributes.
    static bool hasReference(QByteArrayView attributes) {
        char quote = 0;
        for (qsizetype i = 0; i + 1 < attributes.size(); ++i) {
            const char c = attributes[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') &&
                       attributes[i + 1] == 'r') {
                qsizetype k = i + 2;
                while (k < attributes.size() && (attributes[k] == ' ' || attributes[k] == '\t' ||
                                                 attributes[k] == '\n' || attributes[k] == '\r'))
                    ++k;
                if (k < attributes.size() && attributes[k] == '=') return true;
            }
        }
        return false;
    }

    QString path_;
    qsizetype pos_ = 0;
    // The tag being scanned: its '<', the end of its name, the quote it is in.
    qsizetype tagStart_ = -1;
    qsizetype nameEnd_ = -1;
    char quote_ = 0;
    bool done_ = false;
};

std::vector<DecodedSheet> tableDecoderDecodeXlsx(const ZipArchive& zip, ParseBudget& budget,
                                                 bool buildRows) {
    struct SheetRef {
        QString name, rid;
    };
    std::vector<SheetRef> refs;
    NumberFormats formats;
    {
        PartReader part(tableDecoderEntry(zip, QStringLiteral("xl/workbook.xml"), budget, true),
                        budget, QStringLiteral("xl/workbook.xml"));
        QXmlStreamReader& xml = part.xml;
        int depth = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement()) --depth;
            if (!xml.isStartElement()) continue;
            ++depth;
            // Only the workbook's own properties: newer programs add a second workbookPr of
            // their own namespace inside an extension list, without the date system.
            if (depth == 2 && xml.name() == u"workbookPr") {
                const QStringView v = xml.attributes().value(QStringLiteral("date1904"));
                formats.date1904 = v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
            }
            if (xml.name() == u"sheet") {
                const auto a = xml.attributes();
                refs.push_back({a.value(QStringLiteral("name")).toString(),
                                a.value(kRelNs, QStringLiteral("id")).toString()});
            }
        }
        tableDecoderCheckXml(xml, QStringLiteral("xl/workbook.xml"));
    }
    QHash<QString, std::pair<QString, QString>> rels;  // id → (type, target)
    {
        PartReader part(
            tableDecoderEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), budget, true),
            budget, QStringLiteral("xl/_rels/workbook.xml.rels"));
        QXmlStreamReader& xml = part.xml;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship") {
                const auto a = xml.attributes();
                rels.insert(a.value(QStringLiteral("Id")).toString(),
                            {a.value(QStringLiteral("Type")).toString(),
                             a.value(QStringLiteral("Target")).toString()});
            }
        }
        tableDecoderCheckXml(xml, QStringLiteral("xl/_rels/workbook.xml.rels"));
    }
    std::vector<QString> strings;
    std::optional<QByteArray> slowStrings;  // what the linear scanner left to QXmlStreamReader
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const QByteArray bytes =
            tableDecoderEntry(zip, QStringLiteral("xl/sharedStrings.xml"), budget, true);
        try {
            ParseBudget trial = budget;
            std::vector<QString> fast;
            tableDecoderFastSharedStrings(bytes, trial, fast);
            budget = trial;
            strings = std::move(fast);
        } catch (const StrictXmlScanner::Bail&) {
            slowStrings = bytes;
        }
    }
    if (slowStrings) {
        PartReader part(*slowStrings, budget, QStringLiteral("xl/sharedStrings.xml"));
        QXmlStreamReader& xml = part.xml;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si") {
                QString s = scan::decodeHexEscapes(
                    tableDecoderTextBelow(xml, QStringLiteral("xl/sharedStrings.xml")));
                budget.charge(textCost(s.size()) - std::int64_t(sizeof(QString)));
                growCharged(strings, budget);
                strings.push_back(std::move(s));
            }
        }
        tableDecoderCheckXml(xml, QStringLiteral("xl/sharedStrings.xml"));
    }
    if (zip.contains(QStringLiteral("xl/styles.xml"))) {
        PartReader part(tableDecoderEntry(zip, QStringLiteral("xl/styles.xml"), budget, true),
                        budget, QStringLiteral("xl/styles.xml"));
        QXmlStreamReader& xml = part.xml;
        QHash<int, QString> codes;
        std::vector<int> ids;
        bool inXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"numFmt") {
                const auto a = xml.attributes();
                QString code = a.value(QStringLiteral("formatCode")).toString();
                budget.charge(textCost(code.size()));
                codes.insert(a.value(QStringLiteral("numFmtId")).toInt(), std::move(code));
            }
            if (xml.isStartElement() && xml.name() == u"cellXfs") inXfs = true;
            if (xml.isEndElement() && xml.name() == u"cellXfs") inXfs = false;
            if (inXfs && xml.isStartElement() && xml.name() == u"xf") {
                budget.charge(4);
                ids.push_back(xml.attributes().value(QStringLiteral("numFmtId")).toInt());
            }
        }
        tableDecoderCheckXml(xml, QStringLiteral("xl/styles.xml"));
        for (const int id : ids) formats.kinds.push_back(kindOfFormat(id, codes.value(id)));
    }

    std::vector<DecodedSheet> out;
    // A part that several sheets point at is read once: the later sheets share its rows.
    QHash<QString, size_t> readFrom;  // part → its first sheet in `out`
    for (const SheetRef& ref : refs) {
        const auto rel = rels.constFind(ref.rid);
        if (rel == rels.constEnd() || rel->first != kWorksheetType)
            tableDecoderFail(QStringLiteral("sheet %1 is not a worksheet").arg(ref.name));
        QString path =
            rel->second.startsWith(u'/') ? rel->second.mid(1) : QStringLiteral("xl/") + rel->second;
        path.replace(u'\\', u'/');
        // Two names for one stored part are one part.
        if (zip.contains(path)) path = zip.firstWithSameData(path);
        if (const auto first = readFrom.constFind(path); first != readFrom.constEnd()) {
            DecodedSheet again = out[*first];
            again.name = ref.name;
            // Built rows are shared by the copy; a grid is copied whole.
            budget.charge(gridCost(again.grid));
            out.push_back(std::move(again));
            continue;
        }
        readFrom.insert(path, out.size());
        const auto readSheet = [&](const QByteArray& bytes) -> DecodedSheet {
            try {
                ParseBudget trial = budget;
                DecodedSheet sheet =
                    tableDecoderFastWorksheet(bytes, ref.name, trial, strings, formats, buildRows);
                budget = trial;
                return sheet;
            } catch (const StrictXmlScanner::Bail&) {
            } catch (const GridCollector::OutOfOrder&) {
            }
            PartReader part(bytes, budget, path);
            QXmlStreamReader& xml = part.xml;
            GridBuilder grid{budget};
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"row" &&
                    !xml.attributes().hasAttribute(QStringLiteral("r")))
                    tableDecoderFail(QStringLiteral("%1: row without a reference").arg(path));
                if (!xml.isStartElement() || xml.name() != u"c") continue;
                const auto a = xml.attributes();
                if (!a.hasAttribute(QStringLiteral("r")))
                    tableDecoderFail(QStringLiteral("%1: cell without a reference").arg(path));
                std::int64_t row = 0;
                const std::int64_t col = tableDecoderColumnOfRef(a.value(QStringLiteral("r")), row);
                const QString type = a.value(QStringLiteral("t")).toString();
                const FormatKind fmt = formats.of(a.value(QStringLiteral("s")).toInt());
                std::optional<QString> v, inlineText;
                int depth = 1;
                while (depth > 0 && !xml.atEnd()) {
                    xml.readNext();
                    if (xml.isEndElement()) --depth;
                    if (!xml.isStartElement()) continue;
                    if (xml.name() == u"v") {
                        v = tableDecoderAllTextBelow(xml);
                    } else if (xml.name() == u"t" && !inlineText) {
                        inlineText = tableDecoderAllTextBelow(xml);
                    } else {
                        ++depth;
                    }
                }
                tableDecoderCheckXml(xml, path);
                CellValue value =
                    tableDecoderCellValue(type, fmt, formats.date1904, v, inlineText, strings);
                if (type != u"s") chargeText(value, budget);
                grid.put(row - 1, col, std::move(value));
            }
            tableDecoderCheckXml(xml, path);
            return grid.finish(ref.name);
        };
        // Past the cap, say which sheet is too large and how many rows it holds.
        QByteArray bytes;
        try {
            auto read = zip.read(path, budget, TableDecoderFirstReferences(path));
            if (!read) tableDecoderFail(QStringLiteral("cannot read %1").arg(path));
            bytes = std::move(*read);
            out.push_back(readSheet(bytes));
        } catch (const SheetTooLargeError&) {
            throw;
        } catch (const ArchiveTooLargeError&) {
            throw;
        } catch (const ParseLimitError&) {
            throw SheetTooLargeError(
                ref.name, bytes.isEmpty() ? std::nullopt : std::optional(countXmlRows(bytes)),
                budget.cap());
        }
        // The part is let go of here: its charge goes back.
        budget.release(std::int64_t(bytes.capacity()));
        budget.releaseInflated(std::int64_t(bytes.size()));
    }
    return out;
}

// ---- ods ----

QString tableDecoderOdsTime(const QString& t) {
    if (t.size() < 3) return {};
    QString s = t.mid(2, t.size() - 3);
    s.replace(u'H', u':').replace(u'M', u':');
    return s;
}

QString tableDecoderOdsDate(const QString& t) {
    for (const auto* fmt : {"yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(fmt));
        if (dt.isValid()) return dt.toString(u"yyyy-MM-ddTHH:mm:ss.zzz");
    }
    return t;
}

// Text that grows in a cell: its room is charged before it is made, so a few bytes of
// repeated spaces (<text:s text:c="1024"/>) cannot build a text past the cap. What the text
// holds in the end is paid for with the cell.
struct ChargedText {
    ParseBudget& budget;
    QString text;
    std::int64_t charged = 0;

    // Spaces by the run wait here until other text follows: the text they would make is
    // checked against the cap as they come, and a run past it is refused before it is made.
    std::int64_t spaces = 0;

    ~ChargedText() { budget.release(charged); }
    void appendSpaces(std::int64_t n) {
        spaces += n;
        const std::int64_t beyond = 2 * (std::int64_t(text.size()) + spaces) - charged;
        if (beyond > 0) {
            budget.charge(beyond);
            budget.release(beyond);
        }
    }
    // The text whole, waiting spaces made.
    QString& whole() {
        append(QStringView());
        return text;
    }
    void append(QStringView more) {
        if (spaces) {
            const std::int64_t n = std::exchange(spaces, 0);
            reserveFor(n + more.size());
            text.resize(text.size() + qsizetype(n), u' ');
        }
        reserveFor(more.size());
        text += more;
    }
    void append(QChar c) { append(QStringView(&c, 1)); }

private:
    void reserveFor(std::int64_t n) {
        const std::int64_t want = std::int64_t(text.size()) + n;
        if (want > text.capacity()) {
            const std::int64_t grown = std::max<std::int64_t>(want, 2 * text.capacity());
            budget.charge(2 * grown);  // charged while the old room still is: both are held
            text.reserve(qsizetype(grown));
            budget.release(charged);
            charged = 2 * grown;
        }
    }
};

// The paragraphs of the current cell joined by line breaks.
QString tableDecoderOdsParagraphs(QXmlStreamReader& xml, bool& any, ParseBudget& budget) {
    ChargedText out{budget, {}};
    int depth = 1;
    int inParagraph = 0;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // A reviewer's note on the cell is not its text.
            if (xml.namespaceUri() == kOfficeNs && xml.name() == u"annotation") {
                xml.skipCurrentElement();
                continue;
            }
            ++depth;
            if (xml.namespaceUri() == kTextNs) {
                if (xml.name() == u"p" && !inParagraph) {
                    if (any) out.append(u'\n');
                    any = true;
                    inParagraph = depth;
                } else if (inParagraph && xml.name() == u"s") {
                    const int c = xml.attributes().value(kTextNs, QStringLiteral("c")).toInt();
                    out.appendSpaces(std::clamp(c, 1, 1024));
                } else if (inParagraph && xml.name() == u"tab") {
                    out.append(u'\t');
                } else if (inParagraph && xml.name() == u"line-break") {
                    out.append(u'\n');
                }
            }
        } else if (xml.isEndElement()) {
            if (depth == inParagraph) inParagraph = 0;
            --depth;
        } else if (xml.isCharacters() && inParagraph) {
            out.append(xml.text());
        }
    }
    // Spare room a doubling left is let go of only where it is worth a move.
    QString& text = out.whole();
    if (text.capacity() > 2 * text.size() + 256) text.squeeze();
    return std::move(text);
}

std::vector<DecodedSheet> tableDecoderDecodeOds(const ZipArchive& zip, ParseBudget& budget) {
    PartReader part(tableDecoderEntry(zip, QStringLiteral("content.xml"), budget, true), budget,
                    QStringLiteral("content.xml"));
    QXmlStreamReader& xml = part.xml;
    std::vector<DecodedSheet> out;
    std::optional<GridBuilder> grid;
    QString tableName;
    std::int64_t row = 0, col = 0;
    std::int64_t rowRepeat = 1;
    std::vector<std::pair<std::int64_t, CellValue>> rowCells;  // cells of the current row
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == kTableNs) {
            const auto a = xml.attributes();
            if (xml.name() == u"table") {
                grid.emplace(GridBuilder{budget});
                tableName = a.value(kTableNs, QStringLiteral("name")).toString();
                row = 0;
            } else if (grid && xml.name() == u"table-row") {
                // Rows past the last one a sheet can hold are never placed: a run longer
                // than that only moves the row count, which must not overflow.
                rowRepeat = std::clamp<qlonglong>(
                    a.value(kTableNs, QStringLiteral("number-rows-repeated")).toLongLong(), 1,
                    kTableDecoderMaxRows);
                col = 0;
                rowCells.clear();
            } else if (grid &&
                       (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell")) {
                const std::int64_t repeat = std::clamp<qlonglong>(
                    a.value(kTableNs, QStringLiteral("number-columns-repeated")).toLongLong(), 1,
                    kTableDecoderMaxColumns);
                const QStringView type = a.value(kOfficeNs, QStringLiteral("value-type"));
                CellValue v;
                if (type == u"float" || type == u"percentage" || type == u"currency") {
                    const QByteArray num = a.value(kOfficeNs, QStringLiteral("value")).toUtf8();
                    if (const auto n = parseNumber(num))
                        v = std::visit([](auto x) { return CellValue(x); }, *n);
                } else if (type == u"boolean") {
                    v = a.value(kOfficeNs, QStringLiteral("boolean-value"))
                            .compare(u"true", Qt::CaseInsensitive) == 0;
                } else if (type == u"date") {
                    v = tableDecoderOdsDate(
                        a.value(kOfficeNs, QStringLiteral("date-value")).toString());
                } else if (type == u"time") {
                    v = tableDecoderOdsTime(
                        a.value(kOfficeNs, QStringLiteral("time-value")).toString());
                }
                bool any = false;
                const QString text = tableDecoderOdsParagraphs(xml, any, budget);
                tableDecoderCheckXml(xml, QStringLiteral("content.xml"));
                if (std::holds_alternative<std::monostate>(v) && type != u"float" &&
                    type != u"percentage" && type != u"currency" && any) {
                    v = text;
                    // Held once, however often the cell repeats: the copies share it.
                    chargeText(v, budget);
                }
                if (!tableDecoderIsEmptyValue(v)) {
                    // A repeat is paid for whole before its first copy is made.
                    const std::int64_t n =
                        std::clamp<std::int64_t>(kTableDecoderMaxColumns - col, 0, repeat);
                    reserveCharged(rowCells, n, budget);
                    for (std::int64_t k = 0; k < n; ++k) rowCells.emplace_back(col + k, v);
                    grid->cellsLeftOut() += repeat - n;
                }
                col += repeat;
            }
        } else if (xml.isEndElement() && xml.namespaceUri() == kTableNs && grid) {
            if (xml.name() == u"table-row") {
                if (!rowCells.empty()) {
                    const std::int64_t n =
                        std::clamp<std::int64_t>(kTableDecoderMaxRows - row, 0, rowRepeat);
                    // The whole repeat must fit before its first copy is made.
                    const std::int64_t all =
                        n * std::int64_t(rowCells.size()) * GridCollector::kEntryCost;
                    budget.charge(all);
                    budget.release(all);
                    grid->cellsLeftOut() += (rowRepeat - n) * std::int64_t(rowCells.size());
                    for (std::int64_t k = 0; k < n; ++k)
                        for (const auto& [c, v] : rowCells) grid->put(row + k, c, v);
                }
                row += rowRepeat;
                rowCells.clear();
            } else if (xml.name() == u"table") {
                out.push_back(grid->finish(tableName));
                grid.reset();
            }
        }
    }
    tableDecoderCheckXml(xml, QStringLiteral("content.xml"));
    return out;
}

// What a csv text can hold at most, counted in one quick pass before it is read: its
// characters less its separators, its cells and its lines; and its records with a character
// besides their line break (quoted line breaks are inside a field), for a refusal's note.
struct CsvExtent {
    std::int64_t chars = 0, cells = 1, lines = 1, records = 0;
    bool quoted = false, any = false;
    // Quotes as the reader takes them: one opens a field only at its start, and a doubled one
    // inside stands for itself. The row (from 1, blank ones counted) the last one opened in.
    std::int64_t row = 1, quoteRow = 0;
    char prev = '\n';
    bool closed = false;  // a quote just closed a quoted field; another reopens it
    void add(QByteArrayView bytes) {
        std::int64_t separators = 0, units = 0;
        for (const char c : bytes) {
            const auto b = std::uint8_t(c);
            units += int((b & 0xC0) != 0x80) + int(b >= 0xF0);
            const bool eol = c == '\n' || c == '\r';
            separators += int(c == ',') + int(eol);
            lines += int(eol);
            if (c == '"') {
                if (quoted) {
                    quoted = false;
                    closed = true;
                } else if (closed || prev == ',' || prev == '\n' || prev == '\r') {
                    quoted = true;
                    if (!closed) quoteRow = row;
                    closed = false;
                }
            } else {
                closed = false;
            }
            if (!quoted && eol) {
                records += any;
                any = false;
                row += int(!(c == '\n' && prev == '\r'));
            } else {
                any = true;
            }
            prev = c;
        }
        cells += separators;
        chars += units - separators;
    }
    std::int64_t recordCount() const { return records + any; }
};

// The end of a piece of `bytes`, never inside a UTF-8 sequence unless the text ends there:
// each piece then decodes alone, and an error is the text's own.
qsizetype tableDecoderPieceEnd(QByteArrayView bytes, bool last) {
    const qsizetype end = bytes.size();
    if (last) return end;
    qsizetype lead = end;
    while (lead > 0 && end - lead < 3 && (std::uint8_t(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return end;
    const auto b = std::uint8_t(bytes[lead - 1]);
    const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return end - (lead - 1) < need ? lead - 1 : end;
}

constexpr qsizetype kCsvPiece = qsizetype(1) << 20;

std::vector<DecodedSheet> tableDecoderCsv(QIODevice& device, const CsvExtent& extent,
                                          ParseBudget& budget, bool buildRows) {
    GridBuilder grid{budget};
    if (buildRows) {
        grid.buildRows();
        // The rows' text and cell ends are sized once from the file, before any is read: a file
        // whose text alone passes the cap is refused here.
        grid.stream->reserve(extent.lines, extent.cells, extent.chars);
    }
    // The text is decoded a piece at a time. Rows are built as each record ends, so a field
    // points into its piece rather than being copied; the fields of a record that runs into the
    // next piece, and of the rows that wait for the header choice (or every row, for a grid),
    // get their own text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const std::int64_t pieceCost = 3 * kCsvPiece + 64;  // the bytes, and their text
    budget.charge(pieceCost);
    QByteArray raw;
    QString piece;
    std::int64_t rowIndex = 0, columns = 0;
    std::vector<QString> fields;
    const QChar* d = nullptr;
    QString field;
    qsizetype runBegin = -1, runEnd = -1;
    const auto own = [&] { return !buildRows || rowIndex < 3; };
    // A field gathered from several pieces (an unclosed quote runs to the end of the file)
    // grows by doubling, its room charged before it is made.
    std::int64_t fieldRoom = 0;
    const auto addToField = [&](const QChar* from, qsizetype n) {
        if (field.size() + n > field.capacity()) {
            const std::int64_t grown =
                std::max<std::int64_t>(field.size() + n, 2 * std::int64_t(field.capacity()));
            budget.charge(2 * grown);
            field.reserve(qsizetype(grown));
            budget.release(fieldRoom);
            fieldRoom = 2 * grown;
        }
        field.append(from, n);
    };
    const auto take = [&](qsizetype k) {
        if (runBegin < 0) {
            runBegin = k;
        } else if (runEnd != k) {
            addToField(d + runBegin, runEnd - runBegin);
            runBegin = k;
        }
        runEnd = k + 1;
    };
    const auto endField = [&] {
        QString v;
        if (field.isEmpty()) {
            if (runBegin >= 0)
                v = own() ? QString(d + runBegin, runEnd - runBegin)
                          : QString::fromRawData(d + runBegin, runEnd - runBegin);
            if (own()) budget.charge(textCost(v.size()));
        } else {
            if (runBegin >= 0) addToField(d + runBegin, runEnd - runBegin);
            budget.release(fieldRoom);
            fieldRoom = 0;
            budget.charge(textCost(field.size()));
            v = std::move(field);
            field = QString();
        }
        runBegin = runEnd = -1;
        fields.push_back(std::move(v));
    };
    const auto endRecord = [&] {
        const bool blank = fields.empty() || (fields.size() == 1 && isBlankText(fields[0]));
        if (!blank) {
            // Fields past XFD are counted as left out, and make no blank columns.
            columns =
                std::max(columns, std::min(std::int64_t(fields.size()), kTableDecoderMaxColumns));
            for (size_t c = 0; c < fields.size(); ++c)
                grid.put(rowIndex, std::int64_t(c), std::move(fields[c]));
            // The row is built now, while the piece its fields point into is there.
            if (buildRows) grid.cells.flushRow();
            ++rowIndex;
        }
        fields.clear();
    };
    enum { StartRecord, StartField, InField, InQuoted, QuoteInQuoted } state = StartRecord;
    for (bool first = true;; first = false) {
        // A character cut at the end of the last piece starts this one.
        const qsizetype carried = raw.size();
        raw.resize(carried + kCsvPiece);
        const qint64 got = device.read(raw.data() + carried, kCsvPiece);
        if (got < 0) tableDecoderFail(device.errorString());
        raw.resize(carried + qsizetype(got));
        if (raw.isEmpty()) break;
        const bool last = got == 0 || device.atEnd();
        const qsizetype to = tableDecoderPieceEnd(raw, last);
        piece = decoder.decode(QByteArrayView(raw).first(to));
        if (decoder.hasError()) tableDecoderFail(QStringLiteral("Invalid UTF-8 byte sequence"));
        if (first && piece.startsWith(QChar(0xFEFF))) piece.remove(0, 1);
        raw.remove(0, to);
        d = piece.constData();
        const qsizetype n = piece.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = d[i].unicode();
            const bool eol = c == u'\n' || c == u'\r';
            switch (state) {
                case StartRecord:
                    if (eol) {
                        // A line feed after a carriage return ends an empty record, which is
                        // left out: a break split between two pieces reads the same.
                        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
                        endRecord();
                        break;
                    }
                    state = StartField;
                    [[fallthrough]];
                case StartField:
                    if (c == u'"') {
                        state = InQuoted;
                        break;
                    }
                    [[fallthrough]];
                case InField:
                case QuoteInQuoted:
                    if (state == QuoteInQuoted && c == u'"') {
                        take(i);
                        state = InQuoted;
                    } else if (c == u',') {
                        endField();
                        state = StartField;
                    } else if (eol) {
                        endField();
                        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
                        endRecord();
                        state = StartRecord;
                    } else {
                        take(i);
                        state = InField;
                    }
                    break;
                case InQuoted:
                    if (c == u'"')
                        state = QuoteInQuoted;
                    else
                        take(i);
                    break;
            }
        }
        // The piece goes: what of it the record still needs becomes text of its own.
        if (runBegin >= 0) {
            addToField(d + runBegin, runEnd - runBegin);
            runBegin = runEnd = -1;
        }
        for (QString& f : fields) {
            if (f.isEmpty() || f.data_ptr().isMutable()) continue;
            f = QString(f.constData(), f.size());
            budget.charge(textCost(f.size()));
        }
    }
    // A quote in the first row that swallowed the rest of the file leaves nothing to read.
    if (state == InQuoted && rowIndex == 0) throw UnclosedQuoteError(extent.quoteRow);
    if (state != StartRecord) {
        if (state != StartField || runBegin >= 0 || !field.isEmpty() || !fields.empty()) endField();
        endRecord();
    }
    budget.release(pieceCost);
    // Blank fields count towards the width even where no cell holds text.
    DecodedSheet sheet = grid.finish(QStringLiteral("Sheet1"), columns);
    std::vector<DecodedSheet> out;
    out.push_back(std::move(sheet));
    return out;
}

}  // namespace

namespace TableDecoder {

std::vector<DecodedSheet> decodeCsv(QIODevice& device, ParseBudget& budget, bool buildRows) {
    // One quick pass for the extent, then the reading proper from the start again.
    CsvExtent extent;
    QByteArray raw(kCsvPiece, Qt::Uninitialized);
    for (qint64 got; (got = device.read(raw.data(), kCsvPiece)) > 0;)
        extent.add(QByteArrayView(raw).first(qsizetype(got)));
    raw = QByteArray();
    if (!device.seek(0)) tableDecoderFail(device.errorString());
    try {
        return tableDecoderCsv(device, extent, budget, buildRows);
    } catch (const ParseLimitError&) {
        // The rest of the file in one field: the quote is to blame, not the file's size.
        if (extent.quoted) throw UnclosedQuoteError(extent.quoteRow);
        throw SheetTooLargeError(QStringLiteral("Sheet1"), extent.recordCount(), budget.cap());
    }
}

std::vector<DecodedSheet> decodeCsv(const QByteArray& bytes, ParseBudget& budget, bool buildRows) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeCsv(buffer, budget, buildRows);
}

std::int64_t sharedStringsMade() {
    return g_sharedStringsMade.load();
}

std::int64_t referenceCheckBytesVisited() {
    return g_referenceBytesVisited.load();
}

std::vector<DecodedSheet> decodeArchive(const QByteArray& bytes, ParseBudget& budget,
                                        bool buildRows) {
    QString damage;
    const auto zip = ZipArchive::open(bytes, &damage);
    if (!zip && !damage.isEmpty()) tableDecoderFail(damage);
    if (!zip) throw NotAnArchiveError("Archive cannot be opened");
    if (zip->contains(QStringLiteral("mimetype"))) {
        const auto mime = zip->read(QStringLiteral("mimetype"), budget);
        if (mime && mime->trimmed() == "application/vnd.oasis.opendocument.spreadsheet") {
            // An encrypted document lists how each part is encrypted in its manifest.
            const auto manifest = zip->read(QStringLiteral("META-INF/manifest.xml"), budget);
            if (manifest && manifest->contains("encryption-data"))
                throw TableDecoderError(kPasswordProtected);
            return tableDecoderDecodeOds(*zip, budget);
        }
    }
    if (zip->contains(QStringLiteral("xl/workbook.xml")))
        return tableDecoderDecodeXlsx(*zip, budget, buildRows);
    if (zip->contains(QStringLiteral("xl/workbook.bin")))
        throw TableDecoderError(kXlsbNotSupported);
    tableDecoderFail(QStringLiteral("%1 (a zip archive without a workbook)").arg(kNotASpreadsheet));
}

}  // namespace TableDecoder

}  // namespace qm::sheets
