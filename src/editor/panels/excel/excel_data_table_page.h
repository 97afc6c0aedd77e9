#pragma once
// The spreadsheet dialog's second page: the worksheet choice, the search field and the table
// of the tab's loaded sheet, where rows to print, the current row and the columns to place
// are ticked; "Confirm" turns the column choice into bound elements. All data lives in the
// tab's spreadsheet state; the page keeps only the pending column choice.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QScrollBar;
class QStackedLayout;

namespace qm::spreadsheet {
class ExcelState;
}
namespace qm::widgets {
class AppTextField;
}

namespace qm::panels {

class ExcelDataTableModel;
class ExcelDataTableView;

class ExcelDataTablePage : public QWidget {
    Q_OBJECT
public:
    ExcelDataTablePage(QString tabId, std::function<void()> onChangeFile,
                       std::function<void()> onConfirm, QWidget* parent = nullptr);
    ~ExcelDataTablePage() override;

    const QStringList& columnChoice() const { return choice_; }
    ExcelDataTableView* table() const { return view_; }
    ExcelDataTableModel* model() const { return model_; }
    QComboBox* sheetChooser() const { return sheets_; }
    widgets::AppTextField* searchField() const { return search_; }

    // The dialog's "Confirm": true when the choice was applied and the dialog may close.
    bool applyColumnSelection();
    void resetSelectedColumns();
    void toggleColumn(const QString& column);
    void toggleAllSelection();
    void toggleRow(int row);
    void selectRow(int row);
    void selectSheet(const QString& name);
    QCoro::Task<void> confirmDetach();

    // Scroll positions kept by key outside the page, so a page built again for the dialog
    // opens where the last one was left; restored once the table has room for them.
    using ScrollMemory = std::shared_ptr<QHash<QString, int>>;
    static inline const QString kHScrollKey = QStringLiteral("excel_data_hscroll");
    static inline const QString kRowsScrollKey = QStringLiteral("excel_data_rows");
    void setScrollMemory(ScrollMemory memory);

signals:
    // After a successful apply: the dialog closes.
    void applied();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    spreadsheet::ExcelState* state() const;
    void applyCurrentRow();
    void syncSheet();
    void syncSelection();
    void syncWidths();
    void afterFirstFrame();
    void keepScroll(QScrollBar* bar, const QString& key);

    QString tabId_;
    std::function<void()> onChangeFile_;
    std::function<void()> onConfirm_;
    QStringList choice_;
    ExcelDataTableModel* model_;
    ExcelDataTableView* view_;
    QLabel* noColumns_;
    QStackedLayout* tableStack_;
    QComboBox* sheets_;
    widgets::AppTextField* search_;
    ScrollMemory scrollMemory_;
};

}  // namespace qm::panels
