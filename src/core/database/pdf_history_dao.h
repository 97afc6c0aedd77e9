#pragma once
// The PDF history's operations on one user's database. Failures reach the caller.

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/records/pdf_history_data.h"

namespace qm::core {

class PdfHistoryDao {
public:
    explicit PdfHistoryDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // Most recently saved first, passwords filled from the secret store; a password still
    // found in the table moves to the store.
    QCoro::Task<std::vector<PdfHistoryData>> getAllPdfHistory();
    // One transaction: every row or none (path, name, displayName and size required). A
    // stored path is replaced. Passwords go to the store after the commit.
    QCoro::Task<void> batchInsertOrUpdatePdfHistory(std::vector<PdfHistoryCompanion> rows);
    QCoro::Task<int> deletePdfHistoryByPath(QString path);

    // The secret store key of a user's password for a file.
    static QString passwordKey(const QString& userId, const QString& path);

private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qm::core
