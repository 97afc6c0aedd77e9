#pragma once
// The materials the user has placed, newest placement kept per material.

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "core/database/app_database.h"
#include "core/records/material_info_data.h"

namespace qm::core {

class MaterialInfoDao {
public:
    explicit MaterialInfoDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // The decal rows in table order; a failed read raises DatabaseError.
    QCoro::Task<std::vector<MaterialInfoData>> queryTypeList();
    // Creates the material's row, or refreshes its payload and time. Failures reach the caller.
    QCoro::Task<void> insertMaterialItem(model::KELMaterialItem item);

private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qm::core
