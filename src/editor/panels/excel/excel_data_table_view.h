#pragma once
// The data table's grid: a fixed header over rows of exactly 32 pixels, scrolling both ways
// with both bars always shown. It reports clicks; the page decides what they change.

#include <QHeaderView>
#include <QTableView>
#include <optional>

#include "editor/panels/excel/excel_data_table_model.h"

namespace qm::panels {

// The header row: the select-all triangle, then a tick and the name of each column.
class ExcelTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ExcelTableHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

class ExcelDataTableView : public QTableView {
    Q_OBJECT
public:
    explicit ExcelDataTableView(QWidget* parent = nullptr);

    void setTableModel(ExcelDataTableModel* model);
    ExcelDataTableModel* tableModel() const { return model_; }
    // One width per sheet column; the tick column keeps its 56 pixels.
    void setColumnWidths(const QList<double>& widths);

signals:
    void rowTickClicked(int row);
    void rowClicked(int row);
    void selectAllClicked();
    void columnClicked(const QString& name);

protected:
    // A left-button drag scrolls both ways; a press released without a drag stays a click.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ExcelDataTableModel* model_ = nullptr;
    std::optional<QPoint> pressAt_;
    QPoint scrollAtPress_;
    bool dragging_ = false;
};

}  // namespace qm::panels
