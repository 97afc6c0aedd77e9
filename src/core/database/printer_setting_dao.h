#pragma once
// The stored settings of each printer the user has connected.

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/database/app_database.h"
#include "ribbonjet/models/printer_setting_data.h"

namespace qm::core {

class PrinterSettingDao {
public:
    explicit PrinterSettingDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

    // None when there is no row, or it cannot be read (logged).
    QCoro::Task<std::optional<rj::models::PrinterSettingData>> getPrinterSettingByPrinterId(
        QString printerId);
    // The stored row, else the model's defaults, stored when possible.
    QCoro::Task<rj::models::PrinterSettingData> getOrCreatePrinterSettingByPrinterId(
        QString printerId, rj::models::PrinterSettingDefaults defaults);
    // Writes every column of the printer's row, inserting it when the printer has none.
    // Failures are logged.
    QCoro::Task<void> updatePrinterSetting(rj::models::PrinterSettingData setting);

private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qm::core
