/*
 * Reads the sheets of an xlsx workbook from its zip parts, scanning the XML as text instead of
 * building a tree. parseAllSheets first loads the shared strings, styles, relationships and
 * workbook parts, because cells point into strings and styles by index and sheet names are found
 * through relationship ids. Each worksheet part then goes through xlsxZipStrategyGridOf, which
 * places cells by row and column and has xlsxZipStrategyCellValue make a typed value of each with
 * the shared Context. One ParseBudget runs through the whole read: it is charged as data grows and
 * repaid once a sheet's text and grid are done with.
 */
#include "spreadsheet/readers/xlsx_zip_strategy.h"

#include <QHash>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "spreadsheet/readers/excel_format_detector.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/number_text.h"
#include "spreadsheet/readers/placed_grid.h"
#include "spreadsheet/readers/text_scan.h"
#include "spreadsheet/readers/zip_archive.h"

namespace qm::sheets {

namespace {

using scan::Element;
using XlsxZipStrategyT = scan::Text<char>;

constexpr std::int64_t kXlsxZipStrategyMaxRows = 1'048'576;
constexpr std::int64_t kXlsxZipStrategyMaxColumns = 16'384;

// The view points into the scanned buffer, so it is valid only while those bytes live, and its
// entities are still encoded. Names are handed to the scanner in lower case throughout, such as
// numfmtid for numFmtId.
std::optional<QByteArrayView> xlsxZipStrategyAttr(const XlsxZipStrategyT& t, const scan::Tag& tag,
                                                  std::string_view name) {
    const auto v = scan::attribute(t, tag, name);
    if (!v) return std::nullopt;
    return QByteArrayView(t.d + v->first, v->second - v->first);
}

// A missing attribute, one that is not an integer and one outside the int range all give nullopt,
// so the narrowing cast cannot change the value.
std::optional<int> xlsxZipStrategyAttrInt(const XlsxZipStrategyT& t, const scan::Tag& tag,
                                          std::string_view name) {
    const auto v = xlsxZipStrategyAttr(t, tag, name);
    if (!v) return std::nullopt;
    const auto i = parseInteger(*v);
    if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
    return int(*i);
}

// Numeric references are decoded too: openpyxl writes every non-ASCII character as one.
QString xlsxZipStrategyDecoded(const XlsxZipStrategyT& t, qsizetype b, qsizetype e) {
    return scan::decodeXmlEntities(scan::toQString(t, b, e));
}

// The texts of every <t> element in [b, e), decoded and joined. Phonetic runs (<rPh>) are a
// reading aid shown above the text, never part of it.
QString xlsxZipStrategyJoinedTexts(const XlsxZipStrategyT& t, qsizetype b, qsizetype e) {
    QString out;
    Element el, phonetic;
    // Turns false after the first search that finds no further phonetic run, so a long text
    // without any is not searched again for every <t>.
    bool morePhonetic = true;
    // Lies before any position, which makes the first pass of the loop look for a phonetic run.
    phonetic.tag.begin = -1;
    for (qsizetype pos = b; scan::nextElement(t, pos, e, "t", el); pos = el.next) {
        // The next phonetic run at or after pos; a <t> inside it is skipped with the run.
        if (morePhonetic && phonetic.tag.begin < pos)
            morePhonetic = scan::nextElement(t, pos, e, "rph", phonetic);
        if (morePhonetic && phonetic.tag.begin < el.tag.begin &&
            el.tag.begin < phonetic.contentEnd) {
            // Jumps past the whole run, since it may hold several <t> elements.
            el.next = phonetic.next;
            continue;
        }
        if (!el.tag.selfClosing)
            out += xlsxZipStrategyDecoded(t, el.tag.contentBegin(), el.contentEnd);
    }
    return scan::decodeHexEscapes(out);
}

// The content of the first `name` element in [b, e), if any.
std::optional<std::pair<qsizetype, qsizetype>> xlsxZipStrategyFirstContent(
    const XlsxZipStrategyT& t, qsizetype b, qsizetype e, std::string_view name) {
    Element el;
    if (!scan::nextElement(t, b, e, name, el)) return std::nullopt;
    // An empty range, not nullopt: callers can tell an empty element from an absent one.
    if (el.tag.selfClosing) return std::pair{el.tag.close, el.tag.close};
    return std::pair{el.tag.contentBegin(), el.contentEnd};
}

// Joins the two steps from a cell to its number format: the cell's s attribute indexes
// cellFormats, and the format id found there may have a custom code in codes. With cellFormats {0,
// 164} and s=1, the id is 164 and its code is codes[164].
struct Styles {
    std::vector<int> cellFormats;
    QHash<int, QString> codes;

    bool isDate(std::int64_t s) const {
        // A style index the workbook does not define counts as a plain number.
        if (s < 0 || s >= std::int64_t(cellFormats.size())) return false;
        const int id = cellFormats[size_t(s)];
        // An id without a custom code passes an empty string, leaving kindOfFormat to judge by the
        // id alone.
        return kindOfFormat(id, codes.value(id)) != FormatKind::number;
    }
};

Styles xlsxZipStrategyReadStyles(const QByteArray& bytes, ParseBudget& budget) {
    Styles st;
    const XlsxZipStrategyT t = scan::textOf(bytes);
    for (qsizetype pos = 0;;) {
        const qsizetype b = scan::findStartTag(t, pos, t.n, "numfmt");
        if (b < 0) break;
        const scan::Tag tag = scan::tagAt(t, b, t.n);
        // A tag that never closes ends the scan; the formats read so far are kept.
        if (tag.close < 0) break;
        const auto id = xlsxZipStrategyAttrInt(t, tag, "numfmtid");
        const auto code = scan::attribute(t, tag, "formatcode");
        if (id && code) st.codes.insert(*id, xlsxZipStrategyDecoded(t, code->first, code->second));
        pos = tag.close;
    }
    Element xfs;
    // Only the xf elements inside cellXfs count: cellStyleXfs holds xf elements too, and taking
    // those in would shift every index that cells use.
    if (scan::nextElement(t, 0, t.n, "cellxfs", xfs) && !xfs.tag.selfClosing) {
        for (qsizetype pos = xfs.tag.contentBegin();;) {
            const qsizetype b = scan::findStartTag(t, pos, xfs.contentEnd, "xf");
            if (b < 0) break;
            const scan::Tag tag = scan::tagAt(t, b, xfs.contentEnd);
            if (tag.close < 0) break;
            budget.charge(4);
            // An xf without a usable id still takes a slot, as format 0, so that later entries
            // keep their positions.
            st.cellFormats.push_back(xlsxZipStrategyAttrInt(t, tag, "numfmtid").value_or(0));
            pos = tag.close;
        }
    }
    return st;
}

// Cells refer to these strings by position, so each <si> adds exactly one entry, even an empty
// one.
std::vector<QString> xlsxZipStrategyReadSharedStrings(const QByteArray& bytes,
                                                      ParseBudget& budget) {
    std::vector<QString> out;
    const XlsxZipStrategyT t = scan::textOf(bytes);
    Element si;
    for (qsizetype pos = 0; scan::nextElement(t, pos, t.n, "si", si); pos = si.next) {
        QString s = si.tag.selfClosing
                        ? QString()
                        : xlsxZipStrategyJoinedTexts(t, si.tag.contentBegin(), si.contentEnd);
        // The QString object is taken off the text's cost because growCharged accounts for the
        // vector's slots. Both charges come before the push.
        budget.charge(textCost(s.size()) - std::int64_t(sizeof(QString)));
        growCharged(out, budget);
        out.push_back(std::move(s));
    }
    return out;
}

// Maps part names to sheet names in two steps: the relationships give id to target, then each
// sheet's r:id picks its target. With rId1 pointing to worksheets/sheet1.xml, the key is
// xl/worksheets/sheet1.xml. Sheets that cannot be resolved are left out, and the caller then names
// their parts by position.
QHash<QString, QString> xlsxZipStrategyReadSheetNames(const std::optional<QByteArray>& rels,
                                                      const std::optional<QByteArray>& workbook) {
    QHash<QString, QString> targets;
    if (rels) {
        const XlsxZipStrategyT t = scan::textOf(*rels);
        for (qsizetype pos = 0;;) {
            const qsizetype b = scan::findStartTag(t, pos, t.n, "relationship");
            if (b < 0) break;
            const scan::Tag tag = scan::tagAt(t, b, t.n);
            if (tag.close < 0) break;
            const auto id = xlsxZipStrategyAttr(t, tag, "id");
            const auto target = xlsxZipStrategyAttr(t, tag, "target");
            if (id && target) targets.insert(QString::fromUtf8(*id), QString::fromUtf8(*target));
            pos = tag.close;
        }
    }
    QHash<QString, QString> names;
    if (!workbook) return names;
    const XlsxZipStrategyT t = scan::textOf(*workbook);
    int i = 0;
    for (qsizetype pos = 0;;) {
        const qsizetype b = scan::findStartTag(t, pos, t.n, "sheet");
        if (b < 0) break;
        const scan::Tag tag = scan::tagAt(t, b, t.n);
        if (tag.close < 0) break;
        // Moved on before the checks below, since each continue would otherwise find the same tag
        // again without end.
        pos = tag.close;
        // Counts every sheet tag, also those skipped below, so a fallback name gives the sheet's
        // place in the workbook.
        ++i;
        const auto name = xlsxZipStrategyAttr(t, tag, "name");
        const QString sheetName = name ? scan::decodeXmlEntities(QString::fromUtf8(*name))
                                       : QStringLiteral("Sheet%1").arg(i);
        const auto rid = xlsxZipStrategyAttr(t, tag, "r:id");
        if (!rid) continue;
        const auto target = targets.constFind(QString::fromUtf8(*rid));
        if (target == targets.constEnd()) continue;
        // A target with a leading slash is counted from the archive root, any other from the xl
        // folder. Archive names have no leading slash, so it is dropped.
        QString entry = target->startsWith(u'/') ? target->mid(1) : QStringLiteral("xl/") + *target;
        entry.replace(u'\\', u'/');
        names.insert(entry, sheetName);
    }
    return names;
}

// Column of a reference's leading letters, from 0; -1 without a letter.
std::int64_t xlsxZipStrategyColumnOf(QByteArrayView ref) {
    std::int64_t col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 1;
        else
            break;
        // Base 26 with A as 1: AB12 gives 1*26+2 = 28, so index 27, and XFD gives 16384, so index
        // 16383, the last column allowed. The cap below also keeps a long run of letters from
        // overflowing.
        col = col * 26 + v;
        if (col > kXlsxZipStrategyMaxColumns * 26)
            col = kXlsxZipStrategyMaxColumns * 26;  // far enough to be skipped
    }
    return i == 0 ? -1 : col - 1;
}

// Holds references only: the strings and styles must outlive it, as the locals of parseAllSheets
// do.
struct Context {
    const std::vector<QString>& strings;
    const Styles& styles;
    bool date1904 = false;
};

// Whether the workbook counts its dates from 1904.
bool xlsxZipStrategyUses1904(const std::optional<QByteArray>& workbook) {
    if (!workbook) return false;
    const XlsxZipStrategyT t = scan::textOf(*workbook);
    const qsizetype b = scan::findStartTag(t, 0, t.n, "workbookpr");
    if (b < 0) return false;
    const scan::Tag tag = scan::tagAt(t, b, t.n);
    if (tag.close < 0) return false;
    const auto v = xlsxZipStrategyAttr(t, tag, "date1904");
    return v && (*v == "1" || v->compare("true", Qt::CaseInsensitive) == 0);
}

// The t attribute picks the reading. Shared strings, inline strings, plain strings, errors and
// booleans return early; a missing or other type is tried as a number, and text that does not
// parse as one is kept as text. A cell without content gives an empty string, or false for a
// boolean.
CellValue xlsxZipStrategyCellValue(const XlsxZipStrategyT& t, const Element& c, const Context& ctx,
                                   ParseBudget& budget) {
    const QByteArrayView type = xlsxZipStrategyAttr(t, c.tag, "t").value_or(QByteArrayView());
    std::int64_t style = 0;
    if (const auto s = xlsxZipStrategyAttr(t, c.tag, "s"))
        if (const auto i = parseInteger(*s)) style = *i;
    std::optional<std::pair<qsizetype, qsizetype>> v, is;
    if (!c.tag.selfClosing) {
        v = xlsxZipStrategyFirstContent(t, c.tag.contentBegin(), c.contentEnd, "v");
        if (type == "inlineStr")
            is = xlsxZipStrategyFirstContent(t, c.tag.contentBegin(), c.contentEnd, "is");
    }
    const auto textOfV = [&]() -> QString {
        if (!v) return {};
        QString s = scan::decodeHexEscapes(xlsxZipStrategyDecoded(t, v->first, v->second));
        budget.charge(textCost(s.size()));
        return s;
    };
    if (type == "s") {
        if (!v) return QString();
        const auto i = parseInteger(QByteArrayView(t.d + v->first, v->second - v->first).trimmed());
        if (!i || *i < 0 || *i >= std::int64_t(ctx.strings.size())) return QString();
        // Nothing is charged here, as the text was charged when the table was read.
        return ctx.strings[size_t(*i)];
    }
    if (type == "inlineStr") {
        if (!is) return QString();
        QString s = xlsxZipStrategyJoinedTexts(t, is->first, is->second);
        budget.charge(textCost(s.size()));
        return s;
    }
    if (type == "str" || type == "e") return textOfV();
    if (type == "b") return v && QByteArrayView(t.d + v->first, v->second - v->first) == "1";
    if (!v) return QString();
    const auto number = parseNumber(QByteArrayView(t.d + v->first, v->second - v->first).trimmed());
    if (!number) return textOfV();
    const double n = std::holds_alternative<std::int64_t>(*number)
                         ? double(std::get<std::int64_t>(*number))
                         : std::get<double>(*number);
    // When fromSerial finds no date for the number, the cell falls through and keeps its plain
    // number. As an example, 45292 under a date style is 1 January 2024 when counted from 1900.
    if (ctx.styles.isDate(style))
        if (const auto d = SheetDateTime::fromSerial(n, ctx.date1904)) return *d;
    // Integers are returned as such, because a double cannot hold every value above 2^53 exactly.
    if (std::holds_alternative<std::int64_t>(*number)) return std::get<std::int64_t>(*number);
    return n;
}

Grid xlsxZipStrategyGridOf(const QByteArray& bytes, const Context& ctx, ParseBudget& budget) {
    const XlsxZipStrategyT t = scan::textOf(bytes);
    // Empty cells are kept: they reach as far as the grid does.
    GridCollector cells(budget, kXlsxZipStrategyMaxRows, kXlsxZipStrategyMaxColumns, true);
    std::int64_t rowNumber = 0;
    Element row;
    for (qsizetype pos = 0; scan::nextElement(t, pos, t.n, "row", row); pos = row.next) {
        const auto r = xlsxZipStrategyAttr(t, row.tag, "r");
        const auto parsed = r ? parseInteger(*r) : std::nullopt;
        // A row without a readable number follows the one before: after r="3" comes 4. This runs
        // before the self-closing check so that empty rows still advance the count.
        rowNumber = parsed ? *parsed : rowNumber + 1;
        if (row.tag.selfClosing) continue;
        const std::int64_t rowIndex = rowNumber - 1;
        std::int64_t col = 0;
        Element c;
        for (qsizetype cp = row.tag.contentBegin();
             scan::nextElement(t, cp, row.contentEnd, "c", c); cp = c.next) {
            // A cell without a reference takes the column after the previous cell: after C5 (index
            // 2) comes index 3.
            if (const auto ref = xlsxZipStrategyAttr(t, c.tag, "r"); ref && !ref->isEmpty())
                col = xlsxZipStrategyColumnOf(*ref);
            if (col < 0) {
                // A reference without letters drops its cell, and a following cell without a
                // reference starts again at column 0.
                col = 0;
                continue;
            }
            const std::int64_t at = col++;
            // A row numbered 0 or below has no place in the grid.
            if (rowIndex < 0) continue;
            cells.put(rowIndex, at, xlsxZipStrategyCellValue(t, c, ctx, budget));
        }
    }
    return cells.finish();
}

}  // namespace

QList<ExcelSheetInfo> XlsxZipStrategy::parseAllSheets(const QByteArray& bytes, const QString&,
                                                      ParseBudget& budget) const {
    QString damage;
    const auto zip = ZipArchive::open(bytes, &damage);
    if (!zip && !damage.isEmpty()) throw std::runtime_error(damage.toStdString());
    if (!zip) throw std::runtime_error("Archive cannot be opened");
    // A part nested deeper than the readers follow is refused, whichever part it is.
    const auto shallow = [](const QByteArray& text, const QString& name) {
        if (scan::deepestNesting(text, scan::kMaxNesting) > scan::kMaxNesting)
            throw std::runtime_error(scan::tooDeepNote(name));
    };
    const auto entry = [&](const QString& name) -> std::optional<QByteArray> {
        auto b = zip->read(name, budget);
        if (b) *b = ExcelFormatDetector::utf8Of(*b, budget);
        if (b) shallow(*b, name);
        return b;
    };
    const auto failed = [&](const QString& name, const std::optional<QByteArray>& b) {
        // Tells a part that is present but unreadable from one that is absent. Absent parts are
        // allowed and read as empty; an unreadable one makes the whole result empty.
        return zip->contains(name) && !b;
    };
    const auto stringsEntry = entry(QStringLiteral("xl/sharedStrings.xml"));
    const auto stylesEntry = entry(QStringLiteral("xl/styles.xml"));
    const auto relsEntry = entry(QStringLiteral("xl/_rels/workbook.xml.rels"));
    const auto workbookEntry = entry(QStringLiteral("xl/workbook.xml"));
    if (failed(QStringLiteral("xl/sharedStrings.xml"), stringsEntry) ||
        failed(QStringLiteral("xl/styles.xml"), stylesEntry) ||
        failed(QStringLiteral("xl/_rels/workbook.xml.rels"), relsEntry) ||
        failed(QStringLiteral("xl/workbook.xml"), workbookEntry))
        return {};
    const std::vector<QString> strings =
        stringsEntry ? xlsxZipStrategyReadSharedStrings(*stringsEntry, budget)
                     : std::vector<QString>();
    const Styles styles = stylesEntry ? xlsxZipStrategyReadStyles(*stylesEntry, budget) : Styles();
    const QHash<QString, QString> names = xlsxZipStrategyReadSheetNames(relsEntry, workbookEntry);

    QStringList sheets;
    // Sheets are found by their path, not through the workbook, so a worksheet without a
    // relationship is still read, while chart sheets, kept in another folder, are passed over.
    for (const QString& n : zip->fileNames())
        if (n.startsWith(u"xl/worksheets/") && n.endsWith(u".xml")) sheets << n;
    // Fixes the order of the result by part name, and with it the number in a fallback name.
    std::sort(sheets.begin(), sheets.end());
    // Say what an archive without any workbook part is, rather than that it held no data.
    if (sheets.isEmpty() && !workbookEntry) {
        if (zip->contains(QStringLiteral("xl/workbook.bin")))
            throw std::runtime_error(kXlsbNotSupported);
        throw std::runtime_error("not an xlsx workbook");
    }

    QList<ExcelSheetInfo> out;
    const Context ctx{strings, styles, xlsxZipStrategyUses1904(workbookEntry)};
    // A part that several names share is read once: the later sheets share its rows.
    QHash<QString, qsizetype> readFrom;  // part → its sheet in `out`, -1 when it had none
    for (qsizetype p = 0; p < sheets.size(); ++p) {
        const QString name = names.value(sheets[p], QStringLiteral("Sheet%1").arg(p + 1));
        const QString part = zip->firstWithSameData(sheets[p]);
        if (const auto first = readFrom.constFind(part); first != readFrom.constEnd()) {
            // The shared part gave no rows, so this name yields no sheet either.
            if (*first < 0) continue;
            ExcelSheetInfo again = out[*first];
            again.name = name;
            out << std::move(again);
            continue;
        }
        // Starts as -1 and is changed only once a sheet is about to be added, so a part without
        // rows stays marked as empty.
        readFrom.insert(part, -1);
        // Declared outside the try so that the handler can still count the rows of the text. It is
        // empty there if reading failed or the text was already dropped.
        std::optional<QByteArray> text;
        try {
            // Every cell element is kept, blank or not: a part whose cells alone would pass the
            // cap is refused before the first is made, as soon as the bytes inflated so far
            // hold that many.
            XmlCellCounter counter(kXlsxZipStrategyMaxColumns);
            const auto fits = [&](std::int64_t cells) {
                const std::int64_t least = cells * GridCollector::kEntryCost;
                // Charged and released at once: this only tests whether the cells would fit, and
                // throws when they would not.
                budget.charge(least);
                budget.release(least);
            };
            // The watcher gets everything inflated so far after each chunk, and a last call with
            // whole set once the end is reached.
            text = zip->read(sheets[p], budget, [&](QByteArrayView sofar, bool whole) {
                counter.feed(sofar, whole);
                fits(counter.cells());
            });
            if (!text) return {};
            // What the part holds, given back once it goes.
            const std::int64_t inflated = text->size();
            // Checked before the conversion as well, while the byte order mark is still the
            // original one.
            const bool utf16 = text->startsWith("\xFF\xFE") || text->startsWith("\xFE\xFF");
            *text = ExcelFormatDetector::utf8Of(*text, budget);
            shallow(*text, sheets[p]);
            // Capacity and not size, since read charges for the buffer as allocated.
            const std::int64_t held = text->capacity();
            // UTF-16 bytes hold no "<c" to count: counted again as UTF-8.
            if (utf16) fits(countXmlCells(*text, kXlsxZipStrategyMaxColumns));
            const Grid grid = xlsxZipStrategyGridOf(*text, ctx, budget);
            // The grid is complete, so the text goes before its charge is given back and before
            // sheetOf needs room of its own.
            text.reset();
            budget.release(held);
            budget.releaseInflated(inflated);
            if (grid.rowCount == 0) continue;
            // The index the next line's append will take; later names of the same part copy from
            // it.
            readFrom[part] = out.size();
            out << sheetOf(name, grid, budget);
            budget.release(gridCost(grid));
        } catch (const SheetTooLargeError&) {
            // Passed on unchanged, ahead of the general handler below, which would replace the
            // error with a new one.
            throw;
        } catch (const ArchiveTooLargeError&) {
            throw;
        } catch (const ParseLimitError&) {
            // Past the cap, say which sheet is too large and how many rows it holds.
            throw SheetTooLargeError(name, text ? std::optional(countXmlRows(*text)) : std::nullopt,
                                     budget.cap());
        }
    }
    return out;
}

}  // namespace qm::sheets
