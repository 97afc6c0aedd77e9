/*
 * Presents a sheet to the table view, with the tick column as model column 0 and sheet column n as
 * model column n + 1. Selection, current row, search text and column choice are pushed in by
 * setters, each of which tells the view what to repaint; clicks do not change them here. A new
 * sheet clears the row selection and current row, so these have to be set again after setSheet,
 * while the search text and column choice stay as they were.
 */
#include "editor/panels/excel/excel_data_table_model.h"

#include <QColor>

#include "l10n/translate_keys.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

namespace {
QColor withAlpha(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(alpha));
    return c;
}
}  // namespace

void ExcelDataTableModel::setSheet(QStringList columns, sheets::SheetRows rows) {
    beginResetModel();
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    selected_.assign(std::size_t(rows_.size()), false);
    selectedCount_ = 0;
    current_ = -1;
    endResetModel();
}

// Out-of-range rows and repeats are skipped, so the count equals the number of ticked rows: {1, 1,
// 7} on a five-row sheet ticks row 1 and counts 1. allRowsSelected relies on that to avoid a scan.
void ExcelDataTableModel::setSelection(const QList<int>& selectedRows, int currentRow) {
    std::vector<bool> next(std::size_t(rows_.size()), false);
    qsizetype count = 0;
    for (int r : selectedRows)
        if (r >= 0 && r < rows_.size() && !next[std::size_t(r)]) {
            next[std::size_t(r)] = true;
            ++count;
        }
    const bool changed = next != selected_ || currentRow != current_;
    selected_ = std::move(next);
    selectedCount_ = count;
    current_ = currentRow;
    // The last model column is columns_.size(), not one less, because of the tick column in front.
    if (changed && !rows_.isEmpty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, int(columns_.size())));
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void ExcelDataTableModel::setSearchText(const QString& text) {
    const QString needle = text.trimmed().toLower();
    // Compared after trimming and lower-casing, so going from "ab" to "AB " causes no repaint.
    if (needle == needle_) return;
    needle_ = needle;
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 1), index(int(rows_.size()) - 1, int(columns_.size())),
                         {Qt::ForegroundRole});
}

void ExcelDataTableModel::setColumnChoice(const QStringList& choice) {
    choice_ = choice;
    emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()));
}

bool ExcelDataTableModel::isRowSelected(qsizetype row) const {
    // The lower bound matters as well as the upper: the vector's index operator does not check its
    // argument.
    return row >= 0 && row < qsizetype(selected_.size()) && selected_[std::size_t(row)];
}

bool ExcelDataTableModel::allRowsSelected() const {
    return !rows_.isEmpty() && selectedCount_ == rows_.size();
}

QString ExcelDataTableModel::cellText(qsizetype row, qsizetype column) const {
    if (row < 0 || row >= rows_.size()) return {};
    return rows_.cell(row, column).toString();
}

bool ExcelDataTableModel::isCellMatched(qsizetype row, qsizetype column) const {
    if (needle_.isEmpty() || row < 0 || row >= rows_.size()) return false;
    return cellText(row, column).toLower().contains(needle_);
}

int ExcelDataTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ExcelDataTableModel::columnCount(const QModelIndex& parent) const {
    // A sheet without columns reports none at all, so the tick column does not appear alone.
    return parent.isValid() || columns_.isEmpty() ? 0 : int(columns_.size()) + 1;
}

QVariant ExcelDataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const qsizetype row = index.row();
    const bool selected = isRowSelected(row);
    // The current row is highlighted only while it is also ticked.
    const bool current = row == current_ && selected;
    // Answered before the tick column is split off, so the row's tint covers its tick cell too.
    if (role == Qt::BackgroundRole) {
        if (current) return withAlpha(widgets::Ui::kAccent, 0.08);
        if (!selected) return withAlpha(widgets::Ui::kFill, 0.35);
        return {};
    }
    if (index.column() == 0) {
        if (role == TickRole) return selected;
        return {};
    }
    const qsizetype column = index.column() - 1;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return cellText(row, column);
        case Qt::ForegroundRole:
            // The order sets the priority: a search match stays red even in the current row or an
            // unticked one.
            if (isCellMatched(row, column)) return QColor(Qt::red);
            if (current) return QColor::fromRgba(widgets::Ui::kAccent);
            if (selected) return QColor::fromRgba(widgets::Ui::kText);
            return QColor::fromRgba(widgets::Ui::kTextGrey);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ExcelDataTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal) return {};
    if (section == 0) {
        // The corner tick stands for rows and columns together: with all rows ticked but two of
        // three columns chosen, it stays off.
        const bool all = allRowsSelected() && choice_.size() == columns_.size();
        if (role == TickRole) return all;
        if (role == Qt::ToolTipRole)
            return all ? l10n::translate(QStringLiteral("Deselect all rows and columns"))
                       : l10n::translate(QStringLiteral("Select all rows and columns"));
        return {};
    }
    const QString name = columns_.value(section - 1);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return name;
    if (role == TickRole) return choice_.contains(name);
    return {};
}

}  // namespace qm::panels

#include "moc_excel_data_table_model.cpp"
