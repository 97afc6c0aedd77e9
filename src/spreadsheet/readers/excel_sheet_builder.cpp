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

// A row's score over `length` cells.
double scoreOf(const GridRow& row, std::int64_t length) {
    if (length <= 0) return 0;
    double n = 0, t = 0;
    for (const auto& [col, v] : row.cells) {
        const QString form = cellTextForm(v);
        if (std::holds_alternative<std::monostate>(v) || isBlankText(form)) continue;
        ++n;
        if (looksLikeText(form)) ++t;
    }
    return 0.6 * n / double(length) + 0.4 * t / double(length);
}

// Makes room for `chars` more characters of text, charged before it is held; the text grows
// by half again when it must.
void roomForText(SheetRows& rows, std::int64_t chars, ParseBudget& budget) {
    const std::int64_t have = rows.textCapacity();
    if (rows.textSize() + chars <= have) return;
    const std::int64_t want =
        std::max<std::int64_t>({rows.textSize() + chars, have + have / 2, 4096});
    budget.charge(2 * want);
    rows.reserveText(want);
    budget.release(2 * have);
}

}  // namespace

namespace ExcelSheetBuilder {

int determineHeaderRow(const Grid& grid) {
    double best = 0;
    int result = 0;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(grid.rowCount, 3); ++i) {
        const GridRow* row = rowAt(grid, i);
        const double score = row ? scoreOf(*row, row->length) : 0;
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
            !isBlankText(cellTextForm(cell->second))) {
            // Its own copy: a reader's text may point into a buffer that goes with the grid.
            const QString h = convertCellValueToString(cell->second);
            headers << QString(h.constData(), h.size());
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
    // Row and cell ends are paid for up front; the text grows by half again when it must.
    std::int64_t rows = 0, cells = 0;
    for (const auto& [index, row] : grid.rows) {
        if (index <= h || row.cells.empty()) continue;
        ++rows;
        cells += std::max<std::int64_t>(headerCount, row.length);
    }
    budget.charge(4 * (rows + cells + 1));
    out.rows.reserve(rows, cells, 0);
    std::vector<QString> values;
    for (const auto& [index, row] : grid.rows) {
        if (index <= h || row.cells.empty()) continue;
        const qsizetype len = std::max<qsizetype>(headerCount, row.length);
        values.assign(size_t(len), QString());
        bool empty = true;
        std::int64_t chars = 0;
        for (const auto& [col, v] : row.cells) {
            if (col >= len) break;
            // Converted texts are trimmed already: an empty one is a blank cell.
            QString text = convertCellValueToString(v);
            if (text.isEmpty()) continue;
            empty = false;
            if (SheetRows::copies(text))
                chars += text.size();
            else
                budget.charge(SheetRows::kSharedCellCost);
            values[size_t(col)] = std::move(text);
        }
        if (empty) continue;
        roomForText(out.rows, chars, budget);
        for (const QString& v : values) out.rows.addCell(v);
        out.rows.endRow();
    }
    // Rows left out as empty leave room that was charged: it goes, and so does its charge.
    const std::int64_t spare = out.rows.spareBytes();
    const std::int64_t copy = out.rows.squeezeCopyBytes();
    budget.charge(copy);
    out.rows.squeeze();
    budget.release(spare + copy);
    return out;
}

void SheetStream::reserve(std::int64_t rows, std::int64_t cells, std::int64_t chars) {
    budget_.charge(2 * chars + 4 * (rows + cells));
    out_.rows.reserve(rows, cells, chars);
    prepaid_ += 4 * (rows + cells);
}

void SheetStream::addRow(std::int64_t index, GridRow row) {
    any_ = true;
    if (!chosen_ && index < 3) {
        first_.emplace_back(index, std::move(row));
        return;
    }
    if (!chosen_) chooseHeader();
    store(row);
}

// As determineHeaderRow: every row is as long as the sheet is wide, so the width divides
// every score alike and the choice needs none.
void SheetStream::chooseHeader() {
    chosen_ = true;
    double best = 0;
    std::int64_t h = 0;
    for (const auto& [index, row] : first_) {
        const double score = scoreOf(row, 1);
        if (score > best) {
            best = score;
            h = index;
        }
    }
    for (auto& [index, row] : first_) {
        if (index == h)
            headerRow_ = std::move(row);
        else if (index > h)
            store(row);
    }
    first_.clear();
}

// A row up to its last cell with text; the blank cells after it are not kept.
void SheetStream::store(const GridRow& row) {
    values_.clear();
    std::int64_t chars = 0;
    for (const auto& [col, v] : row.cells) {
        QString text = convertCellValueToString(v);
        if (text.isEmpty()) continue;
        values_.resize(size_t(col), QString());
        if (SheetRows::copies(text))
            chars += text.size();
        else
            budget_.charge(SheetRows::kSharedCellCost);
        values_.push_back(std::move(text));
    }
    if (values_.empty()) return;
    const std::int64_t ends = 4 * (std::int64_t(values_.size()) + 1);
    const std::int64_t paid = std::min(ends, prepaid_);
    prepaid_ -= paid;
    budget_.charge(ends - paid);
    roomForText(out_.rows, chars, budget_);
    for (const QString& v : values_) out_.rows.addCell(v);
    out_.rows.endRow();
}

SheetData SheetStream::finish(std::int64_t width) {
    if (!any_) {
        budget_.release(prepaid_ + 2 * out_.rows.textCapacity());
        prepaid_ = 0;
        out_ = SheetData{};
        return {};
    }
    if (!chosen_) chooseHeader();
    GridRow header = headerRow_ ? std::move(*headerRow_) : GridRow{};
    header.length = width;
    budget_.charge(textCost(8) * width);
    out_.headers = makeHeadersUnique(extractHeaders(header));
    out_.rows.setMinCells(out_.headers.size());
    // The room reserved for every separator of a file is mostly unused in a sparse sheet: what
    // is held from now on is only what the rows use, and the charge for the rest goes back.
    const std::int64_t text = out_.rows.textCapacity();
    const std::int64_t copy = out_.rows.squeezeCopyBytes();
    budget_.charge(copy);
    out_.rows.squeeze();
    budget_.release(copy + prepaid_ + 2 * (text - out_.rows.textCapacity()));
    prepaid_ = 0;
    return std::move(out_);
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
