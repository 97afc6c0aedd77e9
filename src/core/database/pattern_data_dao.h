#pragma once
// The template table's operations on one user's database.

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/database/app_database.h"
#include "core/records/pattern_data.h"

namespace qm::core {

class PatternDataDao {
public:
    explicit PatternDataDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // Inserts the row, or updates the stored row of its key with every field that is not
    // none. The key is the local id; a row without one is matched by its cloud id among the
    // rows without a local id, and a row with neither is always inserted. Insert errors give
    // false; others are raised.
    QCoro::Task<bool> insertOrUpdatePattern(PatternData data);
    // Newest local update first; an empty cloud id adds no condition. A failed read raises
    // DatabaseError: an empty list means no templates.
    QCoro::Task<std::vector<PatternData>> queryPatternLists(
        std::optional<model::PatternType> type = {}, std::optional<QString> cloudId = {});
    QCoro::Task<std::vector<PatternData>> queryPatternLocalLists();
    // The user's own template with this cloud id; none for an empty id.
    QCoro::Task<std::optional<PatternData>> queryPatternItemToCouldID(QString cloudId);
    QCoro::Task<bool> deletePatternsByLocalIDS(QStringList localIds);
    QCoro::Task<std::optional<PatternData>> modifyName(QString name, PatternData data);

    // Worker-side steps shared with the visitor move.
    static std::vector<PatternData> selectRows(QSqlDatabase& db, const QString& table,
                                               const QString& where = {},
                                               const QVariantList& values = {});
    static bool upsert(QSqlDatabase& db, const QString& table, const PatternData& data);

private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qm::core
