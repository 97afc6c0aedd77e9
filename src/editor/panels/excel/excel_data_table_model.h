#pragma once
// The spreadsheet's rows as a table: a tick column, then one column per sheet column. The
// model holds the shown sheet's rows (shared, never copied), the row selection and the
// search text; views ask only for the cells on screen, so 100,000 rows cost no more than 30.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <vector>

#include "spreadsheet/readers/sheet_model.h"

namespace qm::panels {

class ExcelDataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Row height and tick column width in logical pixels.
    static constexpr int kRowHeight = 32;
    static constexpr int kHeaderHeight = 34;
    static constexpr int kTickColumnWidth = 56;
    // Bool of a tick cell (column 0) and of a header section: ticked.
    static constexpr int TickRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void setSheet(QStringList columns, sheets::SheetRows rows);
    // Ascending row indexes and the current row (-1 for none).
    void setSelection(const QList<int>& selectedRows, int currentRow);
    void setSearchText(const QString& text);
    void setColumnChoice(const QStringList& choice);

    const QStringList& columns() const { return columns_; }
    const QStringList& columnChoice() const { return choice_; }
    int currentRow() const { return current_; }
    bool isRowSelected(qsizetype row) const;
    bool allRowsSelected() const;
    // Whether the cell's text holds the trimmed, lower-cased search text.
    bool isCellMatched(qsizetype row, qsizetype column) const;
    QString cellText(qsizetype row, qsizetype column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QStringList columns_;
    sheets::SheetRows rows_;
    std::vector<bool> selected_;
    qsizetype selectedCount_ = 0;
    int current_ = -1;
    QString needle_;
    QStringList choice_;
};

}  // namespace qm::panels
