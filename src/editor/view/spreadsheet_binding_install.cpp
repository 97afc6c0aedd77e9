/*
 * Connects spreadsheet state to the editor by filling the hook tables of the tab, the draw
 * manager, the save flow and the print action. The print, sync, record and row lambdas look up the
 * tab's ExcelState when they are called, so a hook that outlives the state does nothing or returns
 * nothing. The print hook serves all tabs and is set once, while the draw manager and save hooks
 * are set for each tab. Restoring reads the opened document first and then hands its reference,
 * bindings and elements to the state.
 */
#include "editor/view/spreadsheet_binding_install.h"

#include <QPointer>
#include <QTimer>

#include "editor/files/canvas_save_utils.h"
#include "editor/model/draw_manager.h"
#include "editor/model/editor_tab.h"
#include "editor/view/print_export_actions.h"
#include "foundation/app_logger.h"
#include "shell/global_callbacks.h"
#include "spreadsheet/excel_binding_storage.h"
#include "spreadsheet/excel_content_resolver.h"
#include "spreadsheet/excel_remote_files.h"
#include "spreadsheet/excel_state.h"

namespace qm::editor {

using spreadsheet::ExcelState;

namespace {

// The opened document's reference and bindings; the bindings in element order.
void templateBinding(const QString& tabId, std::optional<spreadsheet::ExcelTemplateInfo>& info,
                     QList<spreadsheet::ExcelBinding>& bindings, model::DrawList& elements) {
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tabId);
    // The elements are filled before the early return, so a tab without an opened document still
    // passes them to the restore.
    elements = dm.canvasState().drawList();
    const auto& opened = dm.openedPatternModel();
    if (!opened) return;
    // Reference and bindings are read in separate try blocks, so one being unreadable does not
    // lose the other.
    try {
        info = spreadsheet::PatternModelExcelExt::excelTemplateInfo(*opened);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("spreadsheet reference unreadable: %1").arg(e.what()));
    }
    QList<spreadsheet::ExcelBinding> found;
    try {
        found = spreadsheet::PatternModelExcelExt::excelBindingList(*opened);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("spreadsheet bindings unreadable: %1").arg(e.what()));
    }
    // Each element takes its first matching binding, and bindings of elements that no longer exist
    // drop out. Elements A, B, C with bindings for C, X, A give the bindings of A, then C.
    for (const auto& e : elements) {
        for (const auto& b : found) {
            if (b.drawItemId == e.id) {
                bindings.append(b);
                break;
            }
        }
    }
}

void installPrinting() {
    auto& h = PrintExportActions::hooks();
    // Called at start and again for each tab; a hook already in place is kept.
    if (h.excel) return;
    h.excel = [](const QString& tab) -> std::optional<ExcelPrintState> {
        ExcelState* st = ExcelState::find(tab);
        if (!st) return std::nullopt;
        ExcelPrintState p;
        p.hasBindings = st->hasBindings();
        p.hasExcel = st->hasExcel();
        p.selectedRowCount = st->selectedRowCount();
        // A weak pointer keeps the print state from prolonging the life of a closed tab's
        // spreadsheet; once it is gone the functions below give no pages. shared_from_this needs
        // the state to be owned by a shared_ptr.
        const std::weak_ptr<ExcelState> weak = st->shared_from_this();
        p.resolvePrintPages = [weak](const model::DrawList& list) {
            QList<ExcelPrintPage> out;
            const auto s = weak.lock();
            if (!s) return out;
            const auto pages = spreadsheet::ExcelContentResolver::printPages(list, *s);
            out.reserve(pages.count());
            for (int i = 0; i < pages.count(); ++i) {
                auto page = pages.page(i);
                out.append(ExcelPrintPage{std::move(page.drawInfo), page.page, page.rowIndex});
            }
            return out;
        };
        p.printPageSource = [weak](const model::DrawList& list) {
            ExcelPageSource source;
            const auto s = weak.lock();
            if (!s) return source;
            const auto pages = spreadsheet::ExcelContentResolver::printPages(list, *s);
            source.count = pages.count();
            // Captured by value, since rows are asked for at rendering, long after this local and
            // the lock on the state have ended.
            source.page = [pages](int i) {
                auto page = pages.page(i);
                return ExcelPrintPage{std::move(page.drawInfo), page.page, page.rowIndex};
            };
            return source;
        };
        return p;
    };
}

}  // namespace

void addSpreadsheetRestoreHooks(EditorTabHooks& hooks, QObject* context) {
    QPointer<QObject> ctx(context);
    // A frame callback the caller has already set is left alone.
    if (!hooks.afterFrame) {
        hooks.afterFrame = [ctx](std::function<void()> f) {
            // A zero timer runs the function from the event loop after the present work. With ctx
            // as its context object, Qt drops the call if that object is destroyed first.
            if (ctx) QTimer::singleShot(0, ctx.data(), std::move(f));
        };
    }
    // The parameters are taken by value so that they live in the coroutine's frame across the
    // wait; the same holds for the locals handed to restore.
    hooks.restoreSpreadsheet = [](QString tabId, std::function<bool()> stale) -> QCoro::Task<void> {
        if (!CanvasStateShareDrawManager::has(tabId)) co_return;
        std::optional<spreadsheet::ExcelTemplateInfo> info;
        QList<spreadsheet::ExcelBinding> bindings;
        model::DrawList elements;
        templateBinding(tabId, info, bindings, elements);
        auto restoring = ExcelState::state(tabId).restore(info, bindings, elements, stale);
        co_await std::move(restoring);
    };
}

void installSpreadsheetBinding(const QString& tabId) {
    installPrinting();
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tabId);
    dm.hooks.syncSpreadsheetBindings = [](const QString& tab) {
        if (auto* st = ExcelState::find(tab)) st->syncHiddenBindings();
    };
    // The pair holds the file reference first and the bindings second. A tab with no state,
    // nothing attached or no reference gives no record.
    dm.hooks.spreadsheetRecord = [](const QString& tab) -> std::optional<std::pair<Json, Json>> {
        const ExcelState* st = ExcelState::find(tab);
        if (!st || !st->attached()) return std::nullopt;
        const auto info = st->excelTemplateInfo();
        if (!info) return std::nullopt;
        return std::make_pair(info->toProJson(), st->excelBindingsJson());
    };
    CanvasSaveUtils::getOrAdd(tabId).ui.applySpreadsheetRow = [](const QString& tab) {
        if (auto* st = ExcelState::find(tab)) st->applyCurrentRow();
    };
    // Cells cut to the texts' total are named once, below the message the editor's own cuts
    // show.
    ExcelState& st = ExcelState::state(tabId);
    // The state is both sender and context, so the connection ends with it. The draw manager has
    // its own lifetime and is therefore checked at each signal.
    QObject::connect(&st, &ExcelState::cellsCut, &st, [tabId](int, const QStringList& columns) {
        if (!CanvasStateShareDrawManager::has(tabId)) return;
        const auto& toast = CanvasStateShareDrawManager::getOrAdd(tabId).hooks.cutCells;
        if (toast) toast(columns);
    });
}

void releaseSpreadsheet(const QString& tabId) {
    ExcelState::deleteState(tabId);
}

// Snapshots of tabs that have a state now are kept, whenever this is called.
int removeStaleSpreadsheetSnapshots() {
    return spreadsheet::ExcelBindingStorage::removeAllExcept(ExcelState::tabIds());
}

void installSpreadsheets() {
    const int removed = removeStaleSpreadsheetSnapshots();
    if (removed > 0)
        AppLogger::info(
            QStringLiteral("spreadsheet snapshots of earlier runs removed: %1").arg(removed));
    installPrinting();
    // The cloud file list is refreshed again when the network comes back after it failed.
    shell::GlobalCallbacks::instance().setNetworkRecovery([]() -> QCoro::Task<void> {
        auto retrying = spreadsheet::ExcelNetworkRecovery::instance().retry();
        co_await std::move(retrying);
    });
}

}  // namespace qm::editor
