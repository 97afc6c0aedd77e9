#pragma once
// The spreadsheet dialog of an editor tab: a header with the loaded file's name, then the
// cloud file list or, once the tab's spreadsheet holds rows, its data table. It owns file
// drops while open.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace qm::panels {

class ExcelDataTablePage;
class ExcelFileListPage;
struct ExcelFileListSource;

class ExcelDataDialog : public QWidget {
    Q_OBJECT
public:
    ExcelDataDialog(QString tabId, QWidget* dialogContext = nullptr, QWidget* parent = nullptr);

    // Opens the dialog for the tab over the main navigator; returns when it has closed. File
    // drops go to it for exactly as long.
    static QCoro::Task<void> show(QWidget* context, QString tabId);
    // The file list's calls on the tab's spreadsheet state and the shared cloud list.
    static ExcelFileListSource fileListSource(const QString& tabId);

    bool showFileList() const { return showFileList_; }
    int applyRequests() const { return applyRequests_; }
    ExcelFileListPage* fileListPage() const;
    ExcelDataTablePage* dataTablePage() const;
    QString shownFileName() const;

    // The data table's "Confirm".
    void requestApply();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void choosePage();
    void syncHeader();
    void close();

    QString tabId_;
    QPointer<QWidget> dialogContext_;
    bool showFileList_ = false;
    int applyRequests_ = 0;
    QString tablePath_;
    QLabel* fileName_;
    QVBoxLayout* body_;
    QPointer<QWidget> page_;
    // The table's scroll positions, kept while the dialog is open.
    std::shared_ptr<QHash<QString, int>> scrollMemory_ = std::make_shared<QHash<QString, int>>();
};

}  // namespace qm::panels
