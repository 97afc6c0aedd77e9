#pragma once
// The label size table's operations on one user's database. Rows are found by local id.

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/database/app_database.h"
#include "core/database/sql_helpers.h"
#include "core/records/canvas_info_data.h"

namespace qm::core {

class CanvasInfoDao {
public:
    explicit CanvasInfoDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // Refused before any insert when the companion has no local id (the row could never be
    // found again).
    QCoro::Task<std::optional<CanvasInfoData>> createCanvasInfo(CanvasInfoCompanion companion);
    QCoro::Task<std::optional<CanvasInfoData>> getCanvasInfoByLocalId(QString localId);
    QCoro::Task<bool> updateCanvasInfoByLocalId(QString localId, CanvasInfoCompanion companion);
    // Most recently used first, never-used last. A failed read raises DatabaseError.
    QCoro::Task<std::vector<CanvasInfoData>> getAllCanvasInfo();
    QCoro::Task<bool> updateCanvasName(QString localId, QString name);
    QCoro::Task<bool> deleteCanvasInfoByLocalId(QString localId);
    QCoro::Task<bool> clearAllCanvasInfo();
    QCoro::Task<bool> upsertCanvasInfo(CanvasInfoCompanion companion);

    // Worker-side steps shared with the visitor move.
    static std::vector<CanvasInfoData> selectAll(QSqlDatabase& db, const QString& table);
    static void upsert(QSqlDatabase& db, const QString& table, const CanvasInfoCompanion& c);
    static sql::Columns columns(const CanvasInfoCompanion& c);

private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qm::core
