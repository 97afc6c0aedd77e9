#pragma once
// The spreadsheet dialog's first page: a drop zone to upload a file, and the user's cloud
// spreadsheet files to open, tick and delete. The files, the loading flag and every cloud
// operation belong to the tab's spreadsheet state; the page keeps only its ticks and the
// drop zone's hover.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services/cloud_models.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace qm::widgets {
class AppButton;
}

namespace qm::panels {

// The tab's spreadsheet source as the file list uses it.
struct ExcelFileListSource {
    std::function<std::vector<services::ExcelFileModel>()> remoteFiles;
    std::function<bool()> loading;
    // Resets the network recovery and the give-up flag, then fetches the list, retrying on
    // failure; true when one attempt succeeded.
    std::function<QCoro::Task<bool>()> refreshWithRetry;
    std::function<QCoro::Task<void>(services::ExcelFileModel)> downloadAndLoad;
    std::function<QCoro::Task<void>(QString path, QString name)> uploadAndLoad;
    // Stops the open or upload in progress (the Cancel on its progress).
    std::function<void()> cancelLoading;
    // Whether a read of the tab waits for the readers ahead of it, and a watch of that: the
    // call gets each change while `context` lives.
    std::function<bool()> readerWaiting;
    std::function<void(QObject* context, std::function<void(bool)> onChange)> watchReaderWaiting;
    std::function<QCoro::Task<void>(QList<std::int64_t> ids)> deleteRemoteFiles;
    // Row 0 made current and applied to the tab's canvas.
    std::function<void()> applyFirstRow;
    // Cells of the file just opened that lay past a sheet's limits and were left out.
    std::function<std::int64_t()> cellsLeftOut;
};

// The box that takes a dropped or picked file.
class ExcelDropZone : public QWidget {
    Q_OBJECT
public:
    explicit ExcelDropZone(bool accepting, QWidget* parent = nullptr);
    bool dragHovering() const { return hovering_; }
    QString lineText() const;

signals:
    void clicked();
    void dropped(const QStringList& paths);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void setHovering(bool on);
    bool hovering_ = false;
    QLabel* line_;
    QLabel* hint_;
};

class ExcelFileListPage : public QWidget {
    Q_OBJECT
public:
    ExcelFileListPage(QString tabId, ExcelFileListSource source, std::function<void()> onLoaded,
                      QWidget* parent = nullptr);
    // A read this page started and that still runs ends with it, as its Cancel ends it: the
    // dialog closed by Escape or its close button while the file was read.
    ~ExcelFileListPage() override;

    // Rebuilds the list from the source; the owner calls it when the files or the loading
    // flag change.
    void sourceChanged();

    // Empty for an absent, zero or negative size; "2.50 MB" from 1024 up, else "512.0 KB".
    static QString formatSize(std::optional<double> size);
    // Local "yyyy-MM-dd HH:mm:ss" of an ISO-8601 instant; other text unchanged.
    static QString formatCreateTime(const std::optional<QString>& text);
    // Case-insensitive .xlsx, .xls, .ods or .csv.
    static bool isExcelFile(const QString& path);
    // The last segment at "/" or "\".
    static QString lastSegment(const QString& path);

    const QSet<std::int64_t>& tickedFileIds() const { return ticked_; }
    bool allChecked() const;
    void toggleCheckAll();
    void toggleChecked(std::int64_t id, bool ticked);
    bool loading() const;

    QCoro::Task<void> refreshFiles();
    QCoro::Task<void> openRemoteFile(services::ExcelFileModel file);
    QCoro::Task<void> confirmDelete(QList<std::int64_t> ids);
    QCoro::Task<void> uploadFromPath(QString path);
    void handleDrop(const QStringList& paths);
    void pickAndUpload();

    ExcelDropZone* dropZone() const { return drop_; }
    widgets::AppButton* deleteButton() const { return delete_; }
    QToolButton* refreshButton() const { return refresh_; }

private:
    void rebuild();
    // The loading overlay with its Cancel while a file is opened or uploaded; the dialog's
    // close button stays within the pointer's reach over it.
    static void showReading(const ExcelFileListSource& source,
                            const QList<QPointer<QWidget>>& reachable);
    QList<QPointer<QWidget>> reachableWhileReading() const;
    // Says so when the file just opened had cells past a sheet's limits.
    static void warnCellsLeftOut(const ExcelFileListSource& source);
    QWidget* buildHeaderRow();
    QWidget* buildFileRow(const services::ExcelFileModel& file);

    QString tabId_;
    ExcelFileListSource source_;
    std::function<void()> onLoaded_;
    QSet<std::int64_t> ticked_;
    // Reads started here and still running.
    std::shared_ptr<int> reading_ = std::make_shared<int>(0);
    std::vector<services::ExcelFileModel> shown_;
    ExcelDropZone* drop_;
    widgets::AppButton* delete_ = nullptr;
    QToolButton* refresh_;
    QWidget* titleRow_;
    QVBoxLayout* list_;
    QWidget* listHost_;
};

}  // namespace qm::panels
