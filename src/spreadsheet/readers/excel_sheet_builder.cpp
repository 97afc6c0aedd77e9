#include "spreadsheet/readers/excel_sheet_builder.h"

#include <QHash>
#include <algorithm>

namespace qm::sheets {

namespace {

// ^-?\d+(\.\d+)?$ without a regex.
bool looksNumeric(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && s[i] == u'-') ++i;
    const qsizetype intStart = i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') ++i;
    if (i == intStart) return false;
    if (i == n) return true;
    if (s[i] != u'.') return false;
    const qsizetype fracStart = ++i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') ++i;
    return i > fracStart && i == n;
}

bool looksLikeText(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return !looksNumeric(s);
}

const GridRow* rowAt(const Grid& grid, std::int64_t index) {
    auto it = std::lower_bound(grid.rows.begin(), grid.rows.end(), index,
                               [](const auto& r, std::int64_t i) { return r.first < i; });
    return it != grid.rows.end() && it->first == index ? &it->second : nullptr;
}

double scoreOf(const GridRow& row) {
    if (row.length <= 0) return 0;
    double n = 0, t = 0;
    for (const auto& [col, v] : row.cells) {
        const QString form = cellTextForm(v);
        if (std::holds_alternative<std::monostate>(v) || trimText(form).isEmpty()) continue;
        ++n;
        if (looksLikeText(form)) ++t;
    }
    return 0.6 * n / double(row.length) + 0.4 * t / double(row.length);
}

}  // namespace

namespace ExcelSheetBuilder {

int determineHeaderRow(const Grid& grid) {
    double best = 0;
    int result = 0;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(grid.rowCount, 3); ++i) {
        const GridRow* row = rowAt(grid, i);
        const double score = row ? scoreOf(*row) : 0;
        if (score > best) {
            best = score;
            result = int(i);
        }
    }
    return result;
}

QStringList extractHeaders(const GridRow& row) {
    QStringList headers;
    headers.reserve(row.length);
    auto cell = row.cells.begin();
    for (std::int64_t i = 0; i < row.length; ++i) {
        while (cell != row.cells.end() && cell->first < i) ++cell;
        if (cell != row.cells.end() && cell->first == i &&
            !std::holds_alternative<std::monostate>(cell->second) &&
            !trimText(cellTextForm(cell->second)).isEmpty()) {
            headers << convertCellValueToString(cell->second);
        } else {
            headers << QStringLiteral("列") + QString::number(i + 1);
        }
    }
    return headers;
}

QStringList makeHeadersUnique(const QStringList& headers) {
    QHash<QString, int> counts;
    QStringList out;
    out.reserve(headers.size());
    for (const QString& h : headers) {
        if (h.isEmpty()) {
            out << QStringLiteral("列") + QString::number(counts.size() + 1);
            continue;
        }
        int& k = counts[h];
        ++k;
        out << (k == 1 ? h : h + u'(' + QString::number(k) + u')');
    }
    return out;
}

SheetData processSheetData(const Grid& grid, ParseBudget& budget) {
    SheetData out;
    if (grid.rowCount <= 0) return out;
    const int h = determineHeaderRow(grid);
    const GridRow* headerRow = rowAt(grid, h);
    GridRow blank{grid.width, {}};
    budget.charge(textCost(8) * (headerRow ? headerRow->length : grid.width));
    out.headers = makeHeadersUnique(extractHeaders(headerRow ? *headerRow : blank));
    const qsizetype headerCount = out.headers.size();
    for (const auto& [index, row] : grid.rows) {
        if (index <= h || row.cells.empty()) continue;
        const qsizetype len = std::max<qsizetype>(headerCount, row.length);
        QStringList values(len);
        bool empty = true;
        std::int64_t chars = 0;
        for (const auto& [col, v] : row.cells) {
            if (col >= len) break;
            // Converted texts are trimmed already: an empty one is a blank cell.
            QString text = convertCellValueToString(v);
            if (text.isEmpty()) continue;
            empty = false;
            chars += text.size();
            values[col] = std::move(text);
        }
        if (empty) continue;
        budget.charge(textCost(0) * len + 2 * chars);
        out.rows << std::move(values);
    }
    return out;
}

}  // namespace ExcelSheetBuilder

Grid gridOfRows(const QList<QList<CellValue>>& rows) {
    Grid g;
    g.rowCount = rows.size();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        GridRow row;
        row.length = rows[r].size();
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (!std::holds_alternative<std::monostate>(rows[r][c]))
                row.cells.emplace_back(c, rows[r][c]);
        g.width = std::max<std::int64_t>(g.width, row.length);
        g.rows.emplace_back(r, std::move(row));
    }
    return g;
}

}  // namespace qm::sheets
