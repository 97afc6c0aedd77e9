/*
 * Rules for spreadsheet rows, columns and bindings, kept as functions that take their whole input
 * as arguments and return a result without changing it. Cell access goes through columnIndex,
 * which maps a column key to a position in one row, and is shared by the width, search and
 * binding-text code. The selection functions pass around an ExcelSelection, whose rows are kept
 * ascending and whose current row is -1 when there is none. buildTemplateInfo saves a selection in
 * a template, and resolveTemplateRow turns the saved numbers back into a sheet row.
 */
#include "spreadsheet/excel_semantics.h"

#include <algorithm>

namespace qm::spreadsheet {

namespace {

// The column of row i under `key`: the row's keys are the headers, then the extra columns;
// a later equal key wins, as in the row's map form. -1 when the row has no such key.
qsizetype columnIndex(const sheets::ExcelSheetInfo& sheet, qsizetype i, const QString& key) {
    const qsizetype cells = sheet.rows.cellCount(i);
    const qsizetype headers = sheet.headers.size();
    // Cells past the headers have generated keys numbered from 1: with 3 headers and 5 cells,
    // positions 3 and 4 get numbers 1 and 2. They come after the headers, so they are searched
    // first and from the end, which lets the later equal key win.
    if (cells > headers) {
        for (qsizetype k = cells - 1; k >= headers; --k) {
            if (sheets::extraColumnKey(k - headers + 1) == key) return k;
        }
    }
    const qsizetype h = sheet.headers.lastIndexOf(key);
    // A row may have fewer cells than there are headers; a header past its last cell counts as a
    // missing key.
    if (h >= 0 && h < cells) return h;
    return -1;
}

// `row` must be a valid row, as nothing here checks it; the callers do so first. No value means
// the row lacks the key, which differs from a cell with empty text.
std::optional<QString> cell(const sheets::ExcelSheetInfo& sheet, int row, const QString& key) {
    const qsizetype k = columnIndex(sheet, row, key);
    if (k < 0) return std::nullopt;
    return sheet.rows.cell(row, k).toString();
}

}  // namespace

// displayName uses this for files without a name, and the cache hashes display names into its
// keys, so another text here would leave their cached copies unfound.
QString ExcelSemantics::untitledFileName() {
    return QStringLiteral("未命名.xlsx");
}

// Falls back to the first sheet when none has data; -1 is for an empty list.
int ExcelSemantics::firstDataSheet(const QList<sheets::ExcelSheetInfo>& sheets) {
    if (sheets.isEmpty()) return -1;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        if (sheets[i].hasData()) return int(i);
    }
    return 0;
}

// Cleans a requested selection for a sheet of rowCount rows. With 4 rows, a request for {3, 1, 1,
// 9} becomes {1, 3}, and a selectedRow of 2, not being among them, gives way to row 1.
ExcelSelection ExcelSemantics::applySheet(int rowCount, std::optional<int> selectedRow,
                                          const QList<int>& selectedRows) {
    ExcelSelection s;
    for (int r : selectedRows) {
        if (r >= 0 && r < rowCount) s.selectedRows.append(r);
    }
    std::sort(s.selectedRows.begin(), s.selectedRows.end());
    // std::unique removes neighbouring duplicates, so it depends on the sort before it.
    s.selectedRows.erase(std::unique(s.selectedRows.begin(), s.selectedRows.end()),
                         s.selectedRows.end());
    // An empty request, or one with no valid row left, selects the whole sheet.
    if (s.selectedRows.isEmpty()) {
        s.selectedRows.reserve(std::max(rowCount, 0));
        for (int r = 0; r < rowCount; ++r) s.selectedRows.append(r);
    }
    if (selectedRow && s.selectedRows.contains(*selectedRow)) {
        s.currentRow = *selectedRow;
    } else {
        s.currentRow = s.selectedRows.isEmpty() ? -1 : s.selectedRows.first();
    }
    return s;
}

// Needs ascending rows. In {1, 4, 7}, row 5 gives 7, and row 8, with nothing after it, gives the
// last one, 7.
int ExcelSemantics::nearestSelectedRow(const QList<int>& selectedRows, int row) {
    for (int r : selectedRows) {
        if (r >= row) return r;
    }
    return selectedRows.isEmpty() ? -1 : selectedRows.last();
}

ExcelSelection ExcelSemantics::toggleRowSelection(int row, int rowCount,
                                                  const ExcelSelection& selection) {
    if (row < 0 || row >= rowCount) return selection;
    ExcelSelection s = selection;
    if (s.selectedRows.contains(row)) {
        s.selectedRows.removeAll(row);
        // The row is already removed here, so the current row moves to the next selected one, else
        // to the last, or to -1 if none is left.
        if (s.currentRow == row) s.currentRow = nearestSelectedRow(s.selectedRows, row);
        return s;
    }
    s.selectedRows.append(row);
    // Restores the ascending order that nearestSelectedRow relies on.
    std::sort(s.selectedRows.begin(), s.selectedRows.end());
    s.currentRow = row;
    return s;
}

ExcelSelection ExcelSemantics::selectAllRows(int currentRow, int rowCount) {
    ExcelSelection s;
    s.selectedRows.reserve(std::max(rowCount, 0));
    for (int r = 0; r < rowCount; ++r) s.selectedRows.append(r);
    if (currentRow >= 0 && currentRow < rowCount) {
        s.currentRow = currentRow;
    } else {
        s.currentRow = rowCount > 0 ? 0 : -1;
    }
    return s;
}

// The result is a position among the selected rows, not a sheet row: with {2, 5, 9} selected and
// current row 5 it is 1. It is 0 when the current row is out of range or not selected.
int ExcelSemantics::selectedRowInFiltered(const ExcelSelection& selection, int rowCount) {
    if (selection.currentRow < 0 || selection.currentRow >= rowCount) return 0;
    const qsizetype i = selection.selectedRows.indexOf(selection.currentRow);
    return i < 0 ? 0 : int(i);
}

// Reads the saved selectedRow as a position first and as a sheet row second. With rows {2, 5, 9}
// and n = 10, a saved 1 gives row 5; a saved 5 is past the three positions but is itself a
// selected row, so it gives 5; a saved 7 is neither and gives the first, 2. Without valid selected
// rows the saved number is the sheet row itself.
int ExcelSemantics::resolveTemplateRow(const ExcelTemplateInfo& info, int n) {
    QList<int> valid;
    // The saved rows are 64-bit and may come from a longer sheet, so they are checked against n
    // before being narrowed to int.
    for (std::int64_t r : info.selectedRows) {
        if (r >= 0 && r < n) valid.append(int(r));
    }
    std::sort(valid.begin(), valid.end());
    const std::int64_t s = info.selectedRow;
    if (s >= 0 && s < n) {
        if (valid.isEmpty()) return int(s);
        if (s < valid.size()) return valid[qsizetype(s)];
        if (valid.contains(int(s))) return int(s);
        return valid.first();
    }
    return valid.isEmpty() ? 0 : valid.first();
}

// Adds a fixed width per UTF-16 unit, chosen by character range, with no font involved: "AB" gives
// 16. A character stored as a surrogate pair counts as two units of 8.
double ExcelSemantics::estimateTextWidth(const QString& text) {
    double w = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            w += 14;
        } else if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
                   (u >= 0x08A0 && u <= 0x08FF) || (u >= 0xFB50 && u <= 0xFDFF) ||
                   (u >= 0xFE70 && u <= 0xFEFF)) {
            w += 12;
        } else if (u >= 0x0900 && u <= 0x097F) {
            w += 13;
        } else if ((u >= 0x0590 && u <= 0x05FF) || (u >= 0x10A0 && u <= 0x10FF)) {
            w += 11;
        } else {
            w += 8;
        }
    }
    return w;
}

QList<double> ExcelSemantics::columnWidths(std::optional<double> availableWidth,
                                           const QStringList& columns,
                                           const sheets::ExcelSheetInfo& sheet) {
    QList<double> widths;
    if (columns.isEmpty()) return widths;
    // At most the first 100 rows are measured, which bounds the work on long sheets; a longer text
    // further down does not widen its column.
    const int sample = int(std::min<qsizetype>(sheet.rows.size(), 100));
    for (const QString& column : columns) {
        double w = estimateTextWidth(column);
        for (int r = 0; r < sample; ++r) {
            w = std::max(w, estimateTextWidth(cell(sheet, r, column).value_or(QString())));
        }
        // Adds 50 to the text and keeps at least 70: a column whose longest text is "AB" would be
        // 66 and becomes 70.
        widths.append(std::max(w + 50, 70.0));
    }
    // Four or more columns are capped at 300 and ignore the available width, so their sum may
    // exceed it.
    if (columns.size() >= 4) {
        for (double& w : widths) w = std::min(w, 300.0);
        return widths;
    }
    if (availableWidth && *availableWidth > 0) {
        double sum = 0;
        for (double w : widths) sum += w;
        // Up to three columns fill the available width exactly. Widths 100, 200 and 300 in 300 are
        // scaled by one half to 50, 100 and 150; in 900 they fit, and the columns get 300 apiece
        // whatever their texts.
        if (sum > *availableWidth && sum > 0) {
            for (double& w : widths) w *= *availableWidth / sum;
        } else {
            for (double& w : widths) w = *availableWidth / double(widths.size());
        }
    }
    return widths;
}

bool ExcelSemantics::isCellMatched(const QString& column, const QString& searchText, int row,
                                   const sheets::ExcelSheetInfo& sheet) {
    const QString needle = searchText.trimmed().toLower();
    // A blank search matches nothing, so clearing the search box highlights no cell.
    if (needle.isEmpty() || row < 0 || row >= sheet.rows.size()) return false;
    return cell(sheet, row, column).value_or(QString()).toLower().contains(needle);
}

std::optional<QString> ExcelSemantics::cellValue(const sheets::ExcelSheetInfo& sheet, int row,
                                                 const QString& column,
                                                 const QString& originColumn) {
    if (row < 0 || row >= sheet.rows.size()) return std::nullopt;
    if (auto v = cell(sheet, row, column)) return v;
    // originColumn is tried when the row has no such column, not when the cell is merely empty; an
    // empty cell is returned as it is.
    if (!originColumn.isEmpty() && originColumn != column) return cell(sheet, row, originColumn);
    return std::nullopt;
}

// A missing cell is treated as empty text, so with the column name shown the result is still the
// name and ": ".
QString ExcelSemantics::boundText(const sheets::ExcelSheetInfo& sheet, int row,
                                  const ExcelBinding& binding) {
    const QString v =
        cellValue(sheet, row, binding.columnName, binding.originColumnName).value_or(QString());
    return binding.showColumnName ? binding.columnName + QStringLiteral(": ") + v : v;
}

QList<ExcelBinding> ExcelSemantics::bindingsFromContents(
    const QList<ExcelBindableContent>& elements, const QStringList& columns,
    const QList<ExcelBinding>& existing) {
    QList<ExcelBinding> made;
    // Looks through the new bindings too, so an id listed twice in `elements` is bound once.
    auto bound = [&](const QString& id) {
        const auto has = [&](const ExcelBinding& b) { return b.drawItemId == id; };
        return std::any_of(existing.begin(), existing.end(), has) ||
               std::any_of(made.begin(), made.end(), has);
    };
    for (const ExcelBindableContent& e : elements) {
        if (!e.bindable || bound(e.id)) continue;
        const qsizetype colon = e.content.indexOf(QLatin1Char(':'));
        // Skips both a content without a colon (-1) and one that starts with it (0). "Name: Bob"
        // gives the column name "Name", which must match a column exactly, including case.
        if (colon < 1) continue;
        const QString name = e.content.left(colon).trimmed();
        if (!columns.contains(name)) continue;
        made.append(ExcelBinding{e.id, name, {}, true});
    }
    return made;
}

// Tests for a slash or backslash alone, so a bare file name such as "a.xlsx" is not usable; no
// check is made that the target exists.
bool ExcelSemantics::isUsableUrl(const QString& url) {
    return url.contains(QLatin1Char('/')) || url.contains(QLatin1Char('\\'));
}

bool ExcelSemantics::hasPersistableExcel(const QString& fileId, const QString& fileUrl,
                                         int rowCount) {
    return rowCount > 0 && !fileId.isEmpty() && isUsableUrl(fileUrl);
}

std::optional<ExcelTemplateInfo> ExcelSemantics::buildTemplateInfo(const TemplateSource& s) {
    if (!hasPersistableExcel(s.fileId, s.fileUrl, s.rowCount)) return std::nullopt;
    ExcelTemplateInfo info;
    info.fileId = s.fileId;
    info.filePath = s.fileUrl;
    info.fileName = s.fileName.isEmpty() ? s.filePath : s.fileName;
    info.sheetName = s.sheetName;
    info.sheetDisplayName = s.sheetDisplayName;
    // Saved as a position in selectedRows, while the rows saved next to it are sheet rows.
    // resolveTemplateRow depends on this difference, so the two must change together.
    info.selectedRow = selectedRowInFiltered(s.selection, s.rowCount);
    for (int r : s.selection.selectedRows) info.selectedRows.append(r);
    info.selectedColumns = s.boundColumns;
    return info;
}

Json ExcelSemantics::buildBindingsJson(const QList<ExcelBinding>& bindings, const QString& fileId,
                                       const QString& fileUrl, int rowCount,
                                       const QString& sheetName) {
    Json out = Json::object();
    // The same condition as in buildTemplateInfo, so bindings are not written for a file that gets
    // no template info.
    if (!hasPersistableExcel(fileId, fileUrl, rowCount)) return out;
    for (const ExcelBinding& b : bindings) {
        Json item = Json::object();
        item["fileId"] = json::str(fileId);
        item["sheetName"] = ExcelField::json(sheetName);
        // The origin name goes first when there is one, and the binding's current column name is
        // passed as the second value.
        item["cellName"] = ExcelField::json(
            b.originColumnName.isEmpty() ? b.columnName : b.originColumnName, b.columnName);
        item["showCellName"] = b.showColumnName;
        Json entry = Json::object();
        entry["excelDataItem"] = std::move(item);
        // Entries are keyed by element id, so a second binding for the same element replaces the
        // first.
        out[json::toStd(b.drawItemId)] = std::move(entry);
    }
    return out;
}

}  // namespace qm::spreadsheet
