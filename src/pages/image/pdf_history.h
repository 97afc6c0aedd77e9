#pragma once
// The PDF workbench's history of opened files: the list shown on the start page, its ticks,
// rename and delete, kept in the user's database. A remembered password comes only from the
// secret store (read with the rows); a password typed at an opening is never kept.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/database/pdf_history_dao.h"

namespace qm::pages {

struct PdfFile {
    QString id;  // new at every making or loading; not the row's id
    QString name;
    QString path;
    qint64 size = 0;
    std::optional<QDateTime> createdAt;
    QDateTime addedAt;
    std::optional<QString> password;
    QString displayName;
    std::optional<QString> bookmarkData;

    // "yyyy-MM-dd HH:mm:ss" in local time.
    QString addedAtFormatted() const;
    // The folder that holds the file.
    QString directoryPath() const;

    // An entry for a file on disk, or none when it does not exist or is not a .pdf.
    static std::optional<PdfFile> fromPath(const QString& path);
};

class PdfHistory : public QObject {
    Q_OBJECT
public:
    // The DAO of the current user's database; throws when there is none.
    using DaoSource = std::function<core::PdfHistoryDao()>;

    explicit PdfHistory(QObject* parent = nullptr);
    // The program's history, shared by every PDF page.
    static PdfHistory& shared();
    // Tests point the history at their own database.
    void setDaoSource(DaoSource source) { daoSource_ = std::move(source); }

    const QList<PdfFile>& pdfFiles() const { return files_; }
    bool isEmpty() const { return files_.isEmpty(); }
    bool isValidIndex(int i) const { return i >= 0 && i < files_.size(); }

    // Ticks, by row.
    bool isSelected(int i) const { return selected_.contains(i); }
    int selectedCount() const { return int(selected_.size()); }
    QList<int> selectedIndexes() const;
    bool isAllSelectedFile() const;
    void toggleSelect(int i);
    void selectAll();
    void clearSelection();

    // Replaces the list with the stored rows, last accessed first; a failure gives an empty
    // list.
    QCoro::Task<void> loadPdfHistory();
    // Stores the list, one row per path (the first entry of a path wins). The rows of one
    // save get times one second apart, decreasing by position, so a reload keeps the order.
    QCoro::Task<void> savePdfHistory();

    // Puts new entries at the top (an entry whose path is known stays as it was) and saves;
    // the rows of the given entries, in their order.
    QList<int> addEntries(const QList<PdfFile>& entries);
    // Changes the shown name only, never the file; false for a row that no longer exists.
    bool renamePdfFile(int i, const QString& name);
    // The removed entry; its rows (and remembered password) are deleted.
    std::optional<PdfFile> removePdfFile(int i);
    // The ticked entries, from the highest row down; the ticks are cleared.
    QList<PdfFile> removeSelectedFiles();

    // The rename dialog's text for a shown name: without a last ".pdf" in any case.
    static QString renamePrefill(const QString& displayName);
    // The name stored for typed text: trimmed, ".pdf" added when missing; none for blank text.
    static std::optional<QString> renamedName(const QString& typed);

signals:
    void changed();

private:
    void deleteRows(const QString& path);
    void saveInBackground();

    DaoSource daoSource_;
    QList<PdfFile> files_;
    QSet<int> selected_;
};

}  // namespace qm::pages
