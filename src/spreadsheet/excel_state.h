#pragma once
// The spreadsheet data source of one editor tab: the loaded file, the shown sheet with its
// rows and columns, the selected and current rows, the bindings of elements to columns, and
// the restore generation. One instance per tab, registered by tab id like the canvas state;
// the cloud file list is shared (ExcelRemoteFiles). Every write into the canvas goes to this
// tab's canvas only.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "element_model/items/draw_attributes_list.h"
#include "foundation/json.h"
#include "spreadsheet/excel_remote_files.h"
#include "spreadsheet/excel_semantics.h"
#include "spreadsheet/excel_template_info.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {
class ImportControl;
}
namespace qm::core {
class CancelToken;
}

namespace qm::spreadsheet {

class ExcelState : public QObject, public std::enable_shared_from_this<ExcelState> {
    Q_OBJECT
public:
    // ---- registry

    // The tab's state, created on first use.
    static ExcelState& state(const QString& tabId);
    static ExcelState* find(const QString& tabId);
    static bool hasState(const QString& tabId);
    // The tab closed: its restore goes stale, its snapshot is removed, the state leaves the
    // registry. A load still running keeps the object alive but no longer reaches the tab.
    static void deleteState(const QString& tabId);
    static QStringList tabIds();

    ~ExcelState() override;

    const QString& tabId() const { return tabId_; }

    // False once the tab was released.
    bool attached() const { return !released_; }

    // ---- values

    const QString& filePath() const { return filePath_; }
    // The last "/" or "\" segment of filePath.
    QString shownFileName() const;
    const QString& fileId() const { return fileId_; }
    const QString& fileName() const { return fileName_; }
    const QString& fileUrl() const { return fileUrl_; }
    const QString& sheetName() const { return sheetName_; }
    const QString& sheetDisplayName() const { return sheetDisplayName_; }
    const QList<sheets::ExcelSheetInfo>& sheets() const { return sheets_; }
    // The shown sheet (empty when none); its rows are shared with the parser's results.
    const sheets::ExcelSheetInfo& sheet() const { return sheet_; }
    // Cells of the loaded file that lay past a sheet's last row or column and were left out.
    std::int64_t cellsLeftOut() const;
    const QStringList& columns() const { return columns_; }
    int currentRow() const { return selection_.currentRow; }
    const QList<int>& selectedRows() const { return selection_.selectedRows; }
    const ExcelSelection& selection() const { return selection_; }
    const QList<ExcelBinding>& bindings() const { return bindings_; }
    // Set aside for hidden elements, in insertion order, keyed by drawItemId.
    const QList<ExcelBinding>& hiddenBindings() const { return hidden_; }
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    // A download, upload or template load of this tab, or a list refresh, is running.
    bool loading() const;
    int restoreGeneration() const { return generation_; }

    // ---- ownership

    // The state belongs to its tab until the tab is released.
    bool belongsTo(const QString& key) const { return !released_ && key == tabId_; }
    // A new restore: the generation is raised and returned.
    int beginRestore();
    // The tab's view went away: a running restore goes stale, everything is cleared.
    void releaseTab();
    // "Disconnect association": clears the data; elements keep their contents.
    void detachAll();
    // resetMemory, then the snapshot is removed.
    void clear();
    void resetMemory();

    // ---- loading (each parses first and changes nothing when parsing fails)

    QCoro::Task<void> loadFile(QString path);
    QCoro::Task<void> loadBytes(QByteArray bytes, QString name);
    void clearBindings();
    void selectSheet(const QString& name);

    // ---- cloud files (Part of the shared list)

    // Opens a cloud file from the cache when the copy is good, else downloads it.
    QCoro::Task<void> downloadAndLoad(ExcelFileModel file);
    // Checks size, parses, uploads only a file that opens, caches and opens it.
    QCoro::Task<void> uploadAndLoad(QString path, QString name);
    QCoro::Task<void> refreshRemoteFiles();
    // The user's cancel of the open or upload in progress: its download, upload or reading
    // stops at once, and it fails with sheets::ExcelImportCancelled, changing nothing. Only
    // this tab's reads stop.
    void cancelLoading();
    // A read of this tab waits for the readers ahead of it (every reader shares one budget).
    bool readerWaiting() const { return readerWaiting_ > 0; }
    QCoro::Task<void> deleteRemoteFiles(QList<std::int64_t> ids);
    bool fillFileUrlFromRemoteList();

    // ---- rows

    bool setCurrentRow(int row);
    void toggleRowSelection(int row);
    void selectAllRows();
    void clearRowSelection();
    bool isRowSelected(int row) const;
    int selectedRowCount() const { return int(selection_.selectedRows.size()); }
    int rowCount() const { return int(sheet_.rows.size()); }
    bool hasExcel() const { return rowCount() > 0; }
    bool hasBindings() const { return !bindings_.isEmpty(); }
    bool hasCurrentRow() const;
    int selectedRowInFiltered() const;
    QList<double> columnWidths(std::optional<double> availableWidth = std::nullopt) const;
    bool isCellMatched(int row, const QString& column) const;

    // ---- bindings

    std::optional<ExcelBinding> bindingOf(const QString& elementId) const;
    QList<ExcelBinding> bindingsOfColumn(const QString& column) const;
    bool isColumnBound(const QString& column) const;
    QStringList boundColumns() const;
    void bind(const QString& elementId, const QString& column, const QString& originColumn = {},
              bool showColumnName = true);
    void unbind(const QString& elementId);
    void setShowColumnName(const QString& elementId, bool show);
    std::optional<QString> cellValue(int row, const QString& column,
                                     const QString& originColumn = {}) const;
    // Writes the row into this tab's bound elements, one list replacement, no undo record.
    void applyRowToCanvas(int row);
    // The current row, when there is one.
    void applyCurrentRow();
    void syncHiddenBindings();
    bool restoreHiddenColumn(const QString& column);
    void pruneMissingBindings();
    // Hides the column's bound elements (one undo record) and sets their bindings aside.
    void hideColumn(const QString& column);

    // ---- persistence

    std::optional<ExcelTemplateInfo> excelTemplateInfo() const;
    Json excelBindingsJson() const;
    // What saving the tab's template records: the row applied first, then "excelItem" and
    // the element entries, or none when the spreadsheet is not recorded.
    struct TemplateRecord {
        Json excelItem;
        Json bindings;
    };
    std::optional<TemplateRecord> templateRecordForSave();
    // Saves or removes the snapshot now; errors are dropped.
    void persist();

    // ---- restore

    using IsStale = std::function<bool()>;
    QCoro::Task<bool> loadFromTemplate(ExcelTemplateInfo info, IsStale isStale);
    QCoro::Task<bool> restoreFromStorage();
    QCoro::Task<bool> loadRemoteByName(QString path);
    void applyTemplateSelection(const ExcelTemplateInfo& info);
    void recoverBindingsFromContent(const model::DrawList& elements);
    // The whole restore of the tab after its first frame: the template's reference, else
    // the snapshot, else empty; then recovery and the current row. Errors end it quietly.
    QCoro::Task<void> restore(std::optional<ExcelTemplateInfo> info,
                              QList<ExcelBinding> templateBindings, model::DrawList elements,
                              IsStale viewGone);

signals:
    void fileChanged();
    void sheetChanged();
    void selectionChanged();
    void bindingsChanged();
    void loadingChanged(bool loading);
    // A read of this tab started or stopped waiting for its turn.
    void readerWaitingChanged(bool waiting);
    void searchTextChanged();
    void ownerChanged();
    // A row applied to the canvas had cells cut to the texts' total (their columns); told
    // once for a row and its columns, not again each time the same row is applied.
    void cellsCut(int row, const QStringList& columns);
    // After any of the above.
    void changed();

private:
    explicit ExcelState(QString tabId);
    void applySheet(int index, std::optional<int> selectedRow = std::nullopt,
                    const QList<int>& selectedRows = {});
    void writeSelection(const ExcelSelection& s);
    void setBindings(QList<ExcelBinding> b);
    void setLoading(bool on);
    void applyFileModel(const ExcelFileModel& f);
    void setIdentity(const QString& id, const QString& url, const QString& name);
    void setSheets(QList<sheets::ExcelSheetInfo> sheets, const QString& path);

    // Throws sheets::ExcelImportCancelled once the load in progress was cancelled.
    void throwIfCancelled() const;
    // The handle of a read this tab starts: its cancel and its wait are this tab's.
    std::shared_ptr<sheets::ImportControl> newImport();
    // A new load: not cancelled, with a cancel of its own for its download or upload.
    std::shared_ptr<core::CancelToken> beginTransfer();

    QString tabId_;
    bool released_ = false;
    bool cancelled_ = false;  // the load in progress was cancelled
    // Aborts the download or upload of the load in progress.
    std::shared_ptr<core::CancelToken> transferCancel_;
    std::optional<std::pair<int, QStringList>> toldCut_;
    QString filePath_;
    QString fileId_;
    QString fileName_;
    QString fileUrl_;
    QString sheetName_;
    QString sheetDisplayName_;
    QList<sheets::ExcelSheetInfo> sheets_;
    sheets::ExcelSheetInfo sheet_;
    QStringList columns_;
    ExcelSelection selection_;
    QList<ExcelBinding> bindings_;
    QList<ExcelBinding> hidden_;
    QString searchText_;
    int loading_ = 0;
    int generation_ = 0;
    std::vector<std::weak_ptr<sheets::ImportControl>> imports_;  // this tab's reads
    int readerWaiting_ = 0;
};

}  // namespace qm::spreadsheet
