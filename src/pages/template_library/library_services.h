#pragma once
// What the library reads and changes: the template files, the current user's template table,
// the cloud, and the saving of copies. The program's are the real ones; tests put a temporary
// folder, a real database and a fake cloud behind them.

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/database/pattern_data_dao.h"
#include "core/records/pattern_data.h"
#include "editor/files/canvas_save_utils.h"
#include "editor/files/template_files.h"
#include "services/cloud_models.h"
#include "services/content_services.h"

namespace qm::library {

struct LibraryServices {
    std::shared_ptr<const editor::TemplateFiles> files;
    // Fetched for each use: the current user's database.
    std::function<core::PatternDataDao()> dao;
    // Whether the user's database file exists; without one there are no local templates and
    // nothing needs to make the file (none: assume it does).
    std::function<bool()> hasLocalDatabase;
    std::shared_ptr<services::PatternInfoService> cloud;
    std::function<editor::SaveServices()> save;
    // The running version and the cloud's newest one (none when the check fails).
    std::function<QString()> appVersion;
    std::function<QCoro::Task<std::optional<services::VersionCheckResult>>()> checkVersion;

    static LibraryServices& program();
};

namespace LibraryRecords {
// A local id that may name a template folder (one safe segment).
bool hasSafeLocalId(const core::PatternData& r);
// The record as the library uses it: local paths that leave the template folder, or belong
// to an unsafe local id, are dropped, so nothing outside the folder is read.
core::PatternData sanitized(const core::PatternData& r);
}  // namespace LibraryRecords

}  // namespace qm::library
