#pragma once
// The start-up entry of the per-user database and the data-access objects of the current
// user's database. Fetch a DAO for each use: a user switch may close the database a kept
// one points to.

#include <qcoro/qcorotask.h>

#include "core/database/app_database.h"
#include "core/database/canvas_info_dao.h"
#include "core/database/font_name_item_dao.h"
#include "core/database/material_info_dao.h"
#include "core/database/pattern_data_dao.h"
#include "core/database/pdf_history_dao.h"
#include "core/database/printer_setting_dao.h"

namespace qm::core {

class DatabaseService {
public:
    static DatabaseService& instance();

    QCoro::Task<void> initialize();
    bool isInitialized() const { return initialized_; }

    std::shared_ptr<AppDatabase> database() const;
    std::shared_ptr<AppDatabase> getDatabaseForUser() const;

    CanvasInfoDao canvasInfoDao() const { return CanvasInfoDao(database()); }
    PatternDataDao patternDataDao() const { return PatternDataDao(database()); }
    MaterialInfoDao materialInfoDao() const { return MaterialInfoDao(database()); }
    FontNameItemDao fontNameItemDao() const { return FontNameItemDao(database()); }
    PrinterSettingDao printerSettingDao() const { return PrinterSettingDao(database()); }
    PdfHistoryDao pdfHistoryDao() const { return PdfHistoryDao(database()); }

    // After a new registration: the visitor's templates, then its label sizes, are upserted
    // into the current account and then deleted from the visitor's database, all in one
    // transaction. Any failure leaves both databases as they were and reaches the caller.
    // Nothing happens while the visitor is the current user.
    QCoro::Task<void> mergeDefaultUserData();

    // Tests.
    void resetForTests() { initialized_ = false; }

private:
    DatabaseService() = default;
    bool initialized_ = false;
};

}  // namespace qm::core
