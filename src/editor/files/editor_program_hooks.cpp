/*
 * Fills the draw manager's default hooks with functions that reach the font folder, the material
 * loader, the database and the stored label sizes. The loading hooks hand their result back to the
 * caller. The two recording hooks start work that nobody awaits, so a std::exception there ends as
 * a logged warning.
 */
#include "editor/files/editor_program_hooks.h"

#include "core/database/database_service.h"
#include "core/database/material_info_dao.h"
#include "core/http/material_loader.h"
#include "core/settings/file_paths.h"
#include "core/settings/global_params.h"
#include "editor/model/draw_manager.h"
#include "element_model/fonts/font_files.h"
#include "foundation/app_logger.h"
#include "label_sizes/label_size_store.h"
#include "services/canvas_info_model.h"

namespace qm::editor {

namespace {

// The item comes by value because the coroutine may still run after the caller's reference is
// gone. Dropping the returned task does not stop it: a QCoro task starts at once and runs on
// detached.
QCoro::Task<void> rememberMaterial(model::KELMaterialItem item) {
    try {
        core::MaterialInfoDao dao(core::DatabaseService::instance().database());
        auto storing = dao.insertMaterialItem(std::move(item));
        co_await std::move(storing);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("material not remembered: %1").arg(e.what()));
    }
}

}  // namespace

void installProgramHooks() {
    // Must stay a reference: with a copy, the assignments below would be lost.
    auto& hooks = CanvasStateShareDrawManager::defaultHooks();
    hooks.loadLocalFont = [](QString fontPath) {
        return model::FontPathExtension::readBytesAndLoadFont(
            fontPath, core::FilePaths::fontDownloadFolderPath());
    };
    hooks.loadMaterial = [](model::KELMaterialItem item) {
        return core::KELMaterialItemArg::loadMaterialFileCanNull(std::move(item));
    };
    hooks.recordLabelSize = [](const model::PatternCanvasInfoModel& canvas) {
        // Saved, printed or turned sizes join the user's sizes; nobody waits for it.
        auto storing = [](core::CanvasInfoData size) -> QCoro::Task<void> {
            // The lambda captures nothing because its closure dies right after the call; the size
            // is a parameter and so lives in the coroutine's frame.
            try {
                co_await sizes::CanvasInfoSaveUtil::addCanvasInfoModel(std::move(size));
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("label size not remembered: %1").arg(e.what()));
            }
        }(services::PatternCanvasInfoModelExt::canvasInfoModel(canvas));
        Q_UNUSED(storing);
    };
    hooks.materialAdded = [](const model::KELMaterialItem& item) {
        // Nobody waits for the list of recent materials.
        rememberMaterial(item);
    };
    hooks.uiContext = [] { return model::resolveLocaleContext(&core::GlobalParams::uiContext); };
}

}  // namespace qm::editor
