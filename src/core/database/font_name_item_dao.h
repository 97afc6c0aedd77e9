#pragma once
// The font table's operations on one user's database; failures reach the caller.

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/records/font_name_item_data.h"

namespace qm::core {

class FontNameItemDao {
public:
    explicit FontNameItemDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // A new id is stored as given; a known id is overwritten with the count one higher than
    // stored and the time now.
    QCoro::Task<void> insertOrUpDateFontNameItem(FontNameItemData row);
    QCoro::Task<std::vector<FontNameItemData>> queryList();
    QCoro::Task<bool> deleteFontNameItem(FontNameItemData row);
    QCoro::Task<std::vector<FontNameItemData>> hasQueryFontPath(QString fontPath);
    // The 20 most recently used.
    QCoro::Task<std::vector<FontNameItemData>> queryFontItemListByLUpdateTime();

private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qm::core
