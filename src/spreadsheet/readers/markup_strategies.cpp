#include "spreadsheet/readers/markup_strategies.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "spreadsheet/readers/excel_format_detector.h"
#include "spreadsheet/readers/excel_sheet_builder.h"
#include "spreadsheet/readers/number_text.h"
#include "spreadsheet/readers/placed_grid.h"
#include "spreadsheet/readers/text_scan.h"

namespace qm::sheets {

namespace {

using scan::Element;
using T = scan::Text<char16_t>;

QString decodedText(const QByteArray& bytes, ParseBudget& budget) {
    budget.charge(textCost(bytes.size()));
    return ExcelFormatDetector::decodeText(bytes);
}

// The quoted value after the first `key` in [b, e), if any.
std::optional<QString> quotedAfter(const T& t, qsizetype b, qsizetype e, std::string_view key) {
    for (qsizetype i = b; i < e; ++i) {
        if (!scan::matchesAt(t, i, e, key)) continue;
        const qsizetype q = i + qsizetype(key.size());
        if (q >= e || (t.d[q] != u'"' && t.d[q] != u'\'')) continue;
        const qsizetype close = scan::findChar(t, q + 1, e, char(t.d[q]));
        if (close < 0) return std::nullopt;
        return scan::toQString(t, q + 1, close);
    }
    return std::nullopt;
}

// The next start tag of either name at or after `from`.
qsizetype findEither(const T& t, qsizetype from, qsizetype end, std::string_view prefix,
                     std::string_view a, std::string_view b) {
    for (qsizetype i = from; i < end;) {
        i = scan::findChar(t, i, end, '<');
        if (i < 0) return -1;
        for (std::string_view name : {a, b}) {
            const qsizetype after = i + qsizetype(prefix.size() + name.size());
            if (scan::matchesAt(t, i, end, prefix) &&
                scan::matchesAt(t, i + qsizetype(prefix.size()), end, name) && after < end &&
                !scan::isNameChar(t.d[after]))
                return i;
        }
        ++i;
    }
    return -1;
}

// br (with or without "/" and blanks before ">"), or the end tag of p.
bool isBreakTag(QStringView inner) {
    const auto blank = [](QChar c) { return c.isSpace(); };
    qsizetype i;
    if (inner.size() >= 2 && inner.left(2).compare(u"br", Qt::CaseInsensitive) == 0) {
        i = 2;
        while (i < inner.size() && blank(inner[i])) ++i;
        if (i < inner.size() && inner[i] == u'/') ++i;
    } else if (inner.size() >= 2 && inner.left(2).compare(u"/p", Qt::CaseInsensitive) == 0) {
        i = 2;
    } else {
        return false;
    }
    while (i < inner.size() && blank(inner[i])) ++i;
    return i == inner.size();
}

constexpr std::int64_t kMaxColumns = kSheetMaxColumns;
constexpr std::int64_t kMaxRows = kSheetMaxRows;

// A whole number after `name` in a tag: name="12", name='12' or name=12, any letter case,
// the name not continuing a longer one.
std::optional<std::int64_t> numberAttribute(const T& t, const scan::Tag& tag,
                                            std::string_view name) {
    for (qsizetype i = tag.begin + 1; i < tag.close; ++i) {
        if (!scan::matchesAt(t, i, tag.close, name) || scan::isNameChar(t.d[i - 1]) ||
            t.d[i - 1] == u':')
            continue;
        qsizetype p = i + qsizetype(name.size());
        while (p < tag.close && QChar(t.d[p]).isSpace()) ++p;
        if (p >= tag.close || t.d[p] != u'=') continue;
        ++p;
        while (p < tag.close && QChar(t.d[p]).isSpace()) ++p;
        if (p < tag.close && (t.d[p] == u'"' || t.d[p] == u'\'')) ++p;
        std::int64_t v = 0;
        qsizetype digits = 0;
        for (; p < tag.close && t.d[p] >= u'0' && t.d[p] <= u'9' && digits < 9; ++p, ++digits)
            v = v * 10 + (t.d[p] - u'0');
        if (digits == 0) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// The quoted value of `name` in a tag, as numberAttribute finds the name.
std::optional<QString> textAttribute(const T& t, const scan::Tag& tag, std::string_view name) {
    for (qsizetype i = tag.begin + 1; i < tag.close; ++i) {
        if (!scan::matchesAt(t, i, tag.close, name) || scan::isNameChar(t.d[i - 1]) ||
            t.d[i - 1] == u':')
            continue;
        qsizetype p = i + qsizetype(name.size());
        while (p < tag.close && QChar(t.d[p]).isSpace()) ++p;
        if (p >= tag.close || t.d[p] != u'=') continue;
        ++p;
        while (p < tag.close && QChar(t.d[p]).isSpace()) ++p;
        if (p >= tag.close || (t.d[p] != u'"' && t.d[p] != u'\'')) continue;
        const qsizetype close = scan::findChar(t, p + 1, tag.close, char(t.d[p]));
        if (close < 0) return std::nullopt;
        return scan::toQString(t, p + 1, close);
    }
    return std::nullopt;
}

// The text of a Data element's content: the text of its runs (rich text carries HTML
// formatting elements), references decoded once, trimmed.
QString runsText(const T& t, qsizetype b, qsizetype e) {
    if (scan::findChar(t, b, e, '<') < 0)
        return trimText(scan::decodeXmlEntities(scan::toQString(t, b, e)));
    QString raw;
    raw.reserve(e - b);
    for (qsizetype i = b; i < e;) {
        if (t.d[i] != u'<') {
            const qsizetype next = scan::findChar(t, i, e, '<');
            const qsizetype stop = next < 0 ? e : next;
            raw.append(reinterpret_cast<const QChar*>(t.d + i), stop - i);
            i = stop;
            continue;
        }
        if (scan::matchesAt(t, i, e, "<![cdata[")) {
            // Literal text: escaped here so that the one decoding below gives it back as is.
            const qsizetype from = i + 9;
            qsizetype close = from;
            while (close + 2 < e &&
                   !(t.d[close] == u']' && t.d[close + 1] == u']' && t.d[close + 2] == u'>'))
                ++close;
            if (close + 2 >= e) break;
            QString literal = scan::toQString(t, from, close);
            literal.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
            raw += literal;
            i = close + 3;
            continue;
        }
        const qsizetype close = scan::findChar(t, i, e, '>');
        if (close < 0) break;
        i = close + 1;
    }
    return trimText(scan::decodeXmlEntities(raw));
}

// Blocks that a merge or span of a row above still covers: cells of later rows go to the
// first column past them.
class CoveredBlocks {
public:
    // At the start of the row numbered `row` (from 0; XML rows by number, HTML rows by tr).
    void startRow(std::int64_t row, ParseBudget& budget) {
        row_ = row;
        next_ = 0;
        std::erase_if(spans_, [&](const Span& s) { return s.until <= row; });
        budget.charge(8 * std::int64_t(spans_.size()));  // every row walks them once
    }
    // The first column at or after `col` that no block from above covers.
    std::int64_t freeFrom(std::int64_t col) {
        for (;;) {
            while (next_ < spans_.size() && spans_[next_].end <= col) ++next_;
            if (next_ >= spans_.size() || spans_[next_].begin > col) return col;
            col = spans_[next_++].end;
        }
    }
    // A cell at `col`, `across` columns wide, covering `down` rows from this one.
    void cover(std::int64_t col, std::int64_t across, std::int64_t down, ParseBudget& budget) {
        if (down <= 1) return;
        budget.charge(std::int64_t(sizeof(Span)));
        added_.push_back({col, col + across, row_ + down});
    }
    // The row's length once the columns blocks from above cover are counted in.
    std::int64_t endRow(std::int64_t length) {
        for (const Span& s : spans_) length = std::max(length, s.end);
        if (!added_.empty()) {
            spans_.insert(spans_.end(), added_.begin(), added_.end());
            added_.clear();
            std::sort(spans_.begin(), spans_.end(),
                      [](const Span& x, const Span& y) { return x.begin < y.begin; });
        }
        return length;
    }

private:
    struct Span {
        std::int64_t begin, end, until;  // columns [begin, end) up to row `until`
    };
    std::vector<Span> spans_, added_;
    std::int64_t row_ = 0;
    size_t next_ = 0;
};

// The element prefixes (lower-case, with their colon) of the spreadsheet namespace: none, the
// usual ss: and any other the file binds to it. A workbook may write every element as ss:Row,
// ss:Data.
class SpreadsheetNames {
public:
    explicit SpreadsheetNames(QStringView text) : prefixes_{"", "ss:"} {
        static constexpr QStringView kXmlns = u"xmlns:";
        static constexpr QStringView kNs = u"urn:schemas-microsoft-com:office:spreadsheet";
        for (qsizetype i = text.indexOf(kXmlns); i >= 0 && prefixes_.size() < 8;
             i = text.indexOf(kXmlns, i + 1)) {
            qsizetype e = i + kXmlns.size();
            std::string prefix;
            while (e < text.size() && text[e].unicode() < 128 && prefix.size() <= 64 &&
                   (scan::isNameChar(text[e].unicode()) || text[e] == u'-' || text[e] == u'.'))
                prefix += char(scan::lowerAscii(text[e++].unicode()));
            if (prefix.empty() || prefix.size() > 64 || e + 1 >= text.size() || text[e] != u'=')
                continue;
            const QChar quote = text[e + 1];
            if (quote != u'"' && quote != u'\'') continue;
            if (!text.mid(e + 2).startsWith(kNs) ||
                text.mid(e + 2 + kNs.size()).left(1) != QStringView(&quote, 1))
                continue;
            prefix += ':';
            if (std::find(prefixes_.begin(), prefixes_.end(), prefix) == prefixes_.end())
                prefixes_.push_back(std::move(prefix));
        }
    }

    // The next element `name` of the namespace at or after `from`, as scan::nextElement; its
    // end tag carries the same prefix as its start tag.
    bool next(const T& t, qsizetype from, qsizetype end, std::string_view name,
              Element& out) const {
        for (qsizetype i = from; i < end; ++i) {
            i = scan::findChar(t, i, end, '<');
            if (i < 0) return false;
            for (const std::string& prefix : prefixes_) {
                const qsizetype n = i + 1 + qsizetype(prefix.size());
                const qsizetype after = n + qsizetype(name.size());
                if (after >= end || !scan::matchesAt(t, i + 1, end, prefix) ||
                    !scan::matchesAt(t, n, end, name) || scan::isNameChar(t.d[after]) ||
                    t.d[after] == u':')
                    continue;
                out.tag = scan::tagAt(t, i, end);
                if (out.tag.close < 0) return false;
                if (out.tag.selfClosing) {
                    out.contentEnd = out.tag.close;
                    out.next = out.tag.close + 1;
                    return true;
                }
                out.contentEnd = scan::findTagWith(t, out.tag.close + 1, end, "</" + prefix, name);
                if (out.contentEnd < 0) return false;
                out.next = out.contentEnd + 1;
                return true;
            }
        }
        return false;
    }

    // An attribute of the namespace, such as ss:Type, under any of its prefixes.
    std::optional<QString> text(const T& t, const scan::Tag& tag, std::string_view name) const {
        for (size_t k = 1; k < prefixes_.size(); ++k)
            if (auto v = textAttribute(t, tag, prefixes_[k] + std::string(name))) return v;
        return std::nullopt;
    }
    // A whole-number attribute of the namespace, such as ss:Index, under any of its prefixes.
    std::optional<std::int64_t> number(const T& t, const scan::Tag& tag,
                                       std::string_view name) const {
        for (size_t k = 1; k < prefixes_.size(); ++k)
            if (auto v = numberAttribute(t, tag, prefixes_[k] + std::string(name))) return v;
        return std::nullopt;
    }

private:
    std::vector<std::string> prefixes_;
};

// Rows as they are kept, each at the next grid index.
struct SparseRows {
    Grid grid;
    void add(GridRow row) {
        // Rows past the last one a sheet can hold are counted by what they hold, not kept.
        if (grid.rowCount >= kSheetMaxRows) {
            for (const auto& [col, v] : row.cells) grid.cellsLeftOut += int(!isEmptyValue(v));
            return;
        }
        grid.width = std::max(grid.width, row.length);
        grid.rows.emplace_back(grid.rowCount++, std::move(row));
    }
};

}  // namespace

namespace {

// The cell's Data element: the first one that is not inside a Comment (a comment's text is a
// reviewer's note, never the cell's value).
bool cellData(const T& t, const SpreadsheetNames& names, const Element& cell, Element& data) {
    if (cell.tag.selfClosing) return false;
    for (qsizetype from = cell.tag.contentBegin(); from < cell.contentEnd;) {
        Element comment;
        const bool hasComment = names.next(t, from, cell.contentEnd, "comment", comment);
        const qsizetype until = hasComment ? comment.tag.begin : cell.contentEnd;
        if (names.next(t, from, until, "data", data)) return true;
        if (!hasComment) return false;
        from = comment.next;
    }
    return false;
}

// A cell's value by its ss:Type: numbers and booleans as the other readers hold them, any
// other type (or a number that does not parse) as its text.
CellValue xmlCellValue(const T& t, const SpreadsheetNames& names, const Element& data) {
    QString text =
        data.tag.selfClosing ? QString() : runsText(t, data.tag.contentBegin(), data.contentEnd);
    const std::optional<QString> type = names.text(t, data.tag, "type");
    if (type && type->compare(u"Number", Qt::CaseInsensitive) == 0) {
        if (const auto n = parseNumber(text.toUtf8()))
            return std::visit([](auto v) { return CellValue(v); }, *n);
    } else if (type && type->compare(u"Boolean", Qt::CaseInsensitive) == 0) {
        if (text == u"1" || text.compare(u"true", Qt::CaseInsensitive) == 0) return true;
        if (text == u"0" || text.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    }
    return text;
}

}  // namespace

QList<ExcelSheetInfo> SpreadsheetXmlStrategy::parseAllSheets(const QByteArray& bytes,
                                                             const QString&,
                                                             ParseBudget& budget) const {
    const QString text = decodedText(bytes, budget);
    if (scan::deepestNesting(QStringView(text), scan::kMaxNesting) > scan::kMaxNesting)
        throw std::runtime_error(scan::tooDeepNote({}));
    const T t = scan::textOf(QStringView(text));
    const SpreadsheetNames names(text);
    QList<ExcelSheetInfo> out;
    int i = 0;
    Element ws;
    for (qsizetype pos = 0; names.next(t, pos, t.n, "worksheet", ws); pos = ws.next) {
        ++i;
        const qsizetype spanEnd = ws.contentEnd;
        QString name = quotedAfter(t, ws.tag.begin, spanEnd, "ss:name=")
                           .value_or(quotedAfter(t, ws.tag.begin, spanEnd, "name=")
                                         .value_or(QStringLiteral("Sheet%1").arg(i)));
        SparseRows rows;
        CoveredBlocks covered;
        // Merges cover rows by number: ss:Index (from 1) names a row's number, as programs
        // write it after rows they left out.
        std::int64_t rowNumber = 0;
        Element row;
        for (qsizetype rp = ws.tag.contentBegin();
             !ws.tag.selfClosing && names.next(t, rp, spanEnd, "row", row); rp = row.next) {
            const auto rowIndex = names.number(t, row.tag, "index");
            if (rowIndex && *rowIndex - 1 > rowNumber)
                rowNumber = std::min(*rowIndex - 1, kMaxRows);
            covered.startRow(rowNumber++, budget);
            if (row.tag.selfClosing) {
                covered.endRow(0);
                continue;
            }
            GridRow cells;
            std::int64_t col = 0;
            Element cell;
            for (qsizetype cp = row.tag.contentBegin();
                 names.next(t, cp, row.contentEnd, "cell", cell); cp = cell.next) {
                // ss:Index (from 1) names the cell's column; without it the cell takes the next
                // one that no merge from above covers. A merge covers the columns after it and
                // the rows below.
                const auto index = names.number(t, cell.tag, "index");
                if (index && *index >= 1 && *index - 1 >= col)
                    col = *index - 1;
                else
                    col = covered.freeFrom(col);
                const std::int64_t across =
                    std::min(names.number(t, cell.tag, "mergeacross").value_or(0), kMaxColumns);
                const std::int64_t down = std::min<std::int64_t>(
                    names.number(t, cell.tag, "mergedown").value_or(0), kMaxRows);
                Element data;
                CellValue value =
                    cellData(t, names, cell, data) ? xmlCellValue(t, names, data) : QString();
                if (col < kMaxColumns) {
                    const auto* s = std::get_if<QString>(&value);
                    budget.charge(kCellCost + textCost(s ? s->size() : 0));
                    cells.cells.emplace_back(col, std::move(value));
                    covered.cover(col, std::min(1 + across, kMaxColumns - col), 1 + down, budget);
                } else if (!isEmptyValue(value)) {
                    ++rows.grid.cellsLeftOut;
                }
                col = std::min(col + 1 + across, kMaxColumns);
                cells.length = col;
            }
            cells.length = covered.endRow(cells.length);
            if (!cells.cells.empty()) rows.add(std::move(cells));
        }
        if (rows.grid.rows.empty()) continue;
        ExcelSheetInfo info = sheetOf(name, rows.grid, budget);
        info.rowCount = rows.grid.rowCount;
        out << std::move(info);
    }
    return out;
}

QString htmlCellText(QStringView html) {
    // Markup nested past what the readers follow, inside one cell: refused, as in any part.
    if (scan::deepestNesting(html, scan::kMaxNesting, true) > scan::kMaxNesting)
        throw std::runtime_error(scan::tooDeepNote(QStringLiteral("a cell")));
    const T t = scan::textOf(html);
    // Breaks and tags.
    QString s;
    s.reserve(html.size());
    for (qsizetype i = 0; i < t.n;) {
        if (t.d[i] != u'<') {
            s += QChar(t.d[i++]);
            continue;
        }
        const qsizetype close = scan::findChar(t, i, t.n, '>');
        if (close < 0) {
            s += html.mid(i);
            break;
        }
        if (isBreakTag(html.mid(i + 1, close - i - 1))) s += u'\n';
        i = close + 1;
    }
    // References: named first, then numeric, &amp; last.
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    if (s.contains(u"&#")) {
        QString r;
        r.reserve(s.size());
        for (qsizetype i = 0; i < s.size();) {
            if (s[i] != u'&' || i + 2 >= s.size() || s[i + 1] != u'#') {
                r += s[i++];
                continue;
            }
            const bool hex = s[i + 2] == u'x';
            qsizetype j = i + (hex ? 3 : 2);
            const qsizetype digits = j;
            while (j < s.size() && (hex ? isxdigit(s[j].unicode()) && s[j].unicode() < 128
                                        : s[j] >= u'0' && s[j] <= u'9'))
                ++j;
            if (j == digits || j >= s.size() || s[j] != u';') {
                r += s[i++];
                continue;
            }
            bool ok = false;
            const qulonglong code = s.mid(digits, j - digits).toULongLong(&ok, hex ? 16 : 10);
            if (!ok || code > qulonglong(INT64_MAX)) {
                r += s[i++];  // not an integer: stays as written
                continue;
            }
            if (code > 0x10FFFF)
                throw std::runtime_error("Invalid value: Not in inclusive range 0..1114111: " +
                                         std::to_string(code));
            const char32_t cp = char32_t(code);
            if (cp >= 0x10000) {
                r += QChar(QChar::highSurrogate(cp));
                r += QChar(QChar::lowSurrogate(cp));
            } else {
                r += QChar(char16_t(cp));
            }
            i = j + 1;
        }
        s = std::move(r);
    }
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Runs of spaces, tabs and carriage returns as one space.
    QString collapsed;
    collapsed.reserve(s.size());
    bool blank = false;
    for (QChar c : s) {
        if (c == u' ' || c == u'\t' || c == u'\r') {
            if (!blank) collapsed += u' ';
            blank = true;
        } else {
            collapsed += c;
            blank = false;
        }
    }
    return trimText(collapsed);
}

QList<ExcelSheetInfo> HtmlTableStrategy::parseAllSheets(const QByteArray& bytes, const QString&,
                                                        ParseBudget& budget) const {
    const QString text = decodedText(bytes, budget);
    const QStringView view(text);
    const T t = scan::textOf(view);
    QList<ExcelSheetInfo> out;
    int i = 0;
    Element table;
    for (qsizetype pos = 0; scan::nextElement(t, pos, t.n, "table", table, false);
         pos = table.next) {
        ++i;
        SparseRows rows;
        CoveredBlocks covered;
        std::int64_t trIndex = 0;
        Element tr;
        for (qsizetype rp = table.tag.contentBegin();
             scan::nextElement(t, rp, table.contentEnd, "tr", tr, false); rp = tr.next, ++trIndex) {
            covered.startRow(trIndex, budget);
            GridRow cells;
            std::int64_t col = 0;
            for (qsizetype cp = tr.tag.contentBegin();;) {
                const qsizetype b = findEither(t, cp, tr.contentEnd, "<", "td", "th");
                if (b < 0) break;
                const scan::Tag tag = scan::tagAt(t, b, tr.contentEnd);
                if (tag.close < 0) break;
                const qsizetype e = findEither(t, tag.close + 1, tr.contentEnd, "</", "td", "th");
                if (e < 0) break;
                QString value = htmlCellText(view.mid(tag.contentBegin(), e - tag.contentBegin()));
                cp = e + 1;
                col = covered.freeFrom(col);
                if (col >= kMaxColumns) {
                    if (!value.isEmpty()) ++rows.grid.cellsLeftOut;
                    continue;
                }
                const std::int64_t across = std::clamp<std::int64_t>(
                    numberAttribute(t, tag, "colspan").value_or(1), 1, kMaxColumns - col);
                const std::int64_t down = std::clamp<std::int64_t>(
                    numberAttribute(t, tag, "rowspan").value_or(1), 1, 65534);
                budget.charge(kCellCost + textCost(value.size()));
                cells.cells.emplace_back(col, CellValue(std::move(value)));
                covered.cover(col, across, down, budget);
                col += across;
                cells.length = col;
            }
            cells.length = covered.endRow(cells.length);
            if (!cells.cells.empty()) rows.add(std::move(cells));
        }
        if (rows.grid.rows.empty()) continue;
        ExcelSheetInfo info = sheetOf(QStringLiteral("Sheet%1").arg(i), rows.grid, budget);
        info.rowCount = rows.grid.rowCount;
        out << std::move(info);
    }
    return out;
}

}  // namespace qm::sheets
