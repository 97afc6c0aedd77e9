#include "spreadsheet/readers/markup_strategies.h"

#include <stdexcept>

#include "spreadsheet/readers/excel_format_detector.h"
#include "spreadsheet/readers/excel_sheet_builder.h"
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

}  // namespace

QList<ExcelSheetInfo> SpreadsheetXmlStrategy::parseAllSheets(const QByteArray& bytes,
                                                             const QString&,
                                                             ParseBudget& budget) const {
    const QString text = decodedText(bytes, budget);
    const T t = scan::textOf(QStringView(text));
    QList<ExcelSheetInfo> out;
    int i = 0;
    Element ws;
    for (qsizetype pos = 0; scan::nextElement(t, pos, t.n, "worksheet", ws); pos = ws.next) {
        ++i;
        const qsizetype spanEnd = ws.contentEnd;
        QString name = quotedAfter(t, ws.tag.begin, spanEnd, "ss:name=")
                           .value_or(quotedAfter(t, ws.tag.begin, spanEnd, "name=")
                                         .value_or(QStringLiteral("Sheet%1").arg(i)));
        QList<QList<CellValue>> rows;
        Element row;
        for (qsizetype rp = ws.tag.contentBegin();
             !ws.tag.selfClosing && scan::nextElement(t, rp, spanEnd, "row", row); rp = row.next) {
            if (row.tag.selfClosing) continue;
            QList<CellValue> cells;
            Element cell;
            for (qsizetype cp = row.tag.contentBegin();
                 scan::nextElement(t, cp, row.contentEnd, "cell", cell); cp = cell.next) {
                QString value;
                Element data;
                if (!cell.tag.selfClosing &&
                    scan::nextElement(t, cell.tag.contentBegin(), cell.contentEnd, "data", data) &&
                    !data.tag.selfClosing)
                    value = trimText(scan::decodeBasicEntities(
                        scan::toQString(t, data.tag.contentBegin(), data.contentEnd)));
                budget.charge(kCellCost + textCost(value.size()));
                cells << CellValue(std::move(value));
            }
            if (!cells.isEmpty()) rows << std::move(cells);
        }
        if (rows.isEmpty()) continue;
        ExcelSheetInfo info = sheetOf(name, gridOfRows(rows), budget);
        info.rowCount = rows.size();
        out << std::move(info);
    }
    return out;
}

QString htmlCellText(QStringView html) {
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
        QList<QList<CellValue>> rows;
        Element tr;
        for (qsizetype rp = table.tag.contentBegin();
             scan::nextElement(t, rp, table.contentEnd, "tr", tr, false); rp = tr.next) {
            QList<CellValue> cells;
            for (qsizetype cp = tr.tag.contentBegin();;) {
                const qsizetype b = findEither(t, cp, tr.contentEnd, "<", "td", "th");
                if (b < 0) break;
                const scan::Tag tag = scan::tagAt(t, b, tr.contentEnd);
                if (tag.close < 0) break;
                const qsizetype e = findEither(t, tag.close + 1, tr.contentEnd, "</", "td", "th");
                if (e < 0) break;
                QString value = htmlCellText(view.mid(tag.contentBegin(), e - tag.contentBegin()));
                budget.charge(kCellCost + textCost(value.size()));
                cells << CellValue(std::move(value));
                cp = e + 1;
            }
            if (!cells.isEmpty()) rows << std::move(cells);
        }
        if (rows.isEmpty()) continue;
        ExcelSheetInfo info = sheetOf(QStringLiteral("Sheet%1").arg(i), gridOfRows(rows), budget);
        info.rowCount = rows.size();
        out << std::move(info);
    }
    return out;
}

}  // namespace qm::sheets
