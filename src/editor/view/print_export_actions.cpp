/*
 * Prints a tab's label, exports it as a PNG and edits its size, with the tab found from the widget
 * passed in. Printing and export start alike: the shown elements are taken from the draw manager,
 * go through the replaceable prepare hook and are joined with the tab's geometry into print items.
 * Dialogs, toasts and spreadsheet data are reached through one table of hooks shared by the whole
 * program. Because a tab can close while a coroutine waits, its state is looked up again after
 * each wait instead of being kept by reference.
 */
#include "editor/view/print_export_actions.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "compat/template_compat_decision.h"
#include "core/http/material_loader.h"
#include "editor/files/canvas_save_utils.h"
#include "editor/files/editor_fonts.h"
#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/model/tab_context.h"
#include "editor/view/canvas_manager.h"
#include "element_model/canvas/element_geometry.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/ip_base_item.h"
#include "services/canvas_info_model.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/file_dialogs.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::editor {

namespace {

// An unset toast hook drops the message; calling an empty std::function would throw.
void tell(const std::function<void(const QString&)>& f, const QString& key) {
    if (f) f(key);
}

// Both steps are best effort: an exception is logged and the list goes on as far as it got, so a
// picture or font that fails to load does not stop the print or export.
QCoro::Task<model::DrawList> prepareDefault(QWidget* context, model::DrawList list) {
    Q_UNUSED(context);
    std::vector<model::DrawAttributeItem> items(list.begin(), list.end());
    try {
        co_await core::checkMaterialDownloadedToLoaded(items);
    } catch (const std::exception& e) {
        // An element whose picture cannot be loaded prints without it.
        AppLogger::warning(QStringLiteral("materials not loaded: %1").arg(e.what()));
    }
    model::DrawList loaded(items.begin(), items.end());
    EditorFontUi ui;
    ui.warningToast = [](const QString& text) { widgets::AppToast::warning(text); };
    try {
        auto preparing = EditorFonts::prepareFontsForPreview(loaded, ui);
        const FontPrepareResult fonts = co_await std::move(preparing);
        // The list is filtered only when the result reports unavailable fonts.
        if (fonts.hasUnavailable())
            loaded = CanvasStateShareDrawManager::withoutUnusableFonts(loaded, fonts.unavailable);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("fonts not prepared: %1").arg(e.what()));
    }
    co_return loaded;
}

PrintExportHooks defaultHooks() {
    PrintExportHooks h;
    h.prepare = prepareDefault;
    h.showPrintPreview = [](QWidget* context, QVariantList items) {
        // The result is neither awaited nor read, so toPrint completes without the preview's
        // outcome.
        auto shown = widgets::AppNavigator::showPrintPreviewDialog(context, std::move(items));
        Q_UNUSED(shown);
    };
    h.saveFileName = [](QWidget* context, const QString& title, const QString& proposed,
                        const QString& filter) {
        return widgets::FileDialogs::saveFile(context, title, proposed, filter);
    };
    h.editCanvasInfo = [](QWidget* context, core::CanvasInfoData size) {
        return widgets::AppNavigator::showEditCanvasInfoDialog(context, std::move(size));
    };
    h.warningToast = [](const QString& key) { widgets::AppToast::warning(l10n::translate(key)); };
    h.errorToast = [](const QString& key) { widgets::AppToast::error(l10n::translate(key)); };
    // The mode is resolved at each call, not once when the table is built.
    h.sharedTemplatesPrint = [] {
        return compat::resolveSharedTemplateOpenMode() ==
               compat::SharedTemplateOpenMode::compatible;
    };
    return h;
}

// The shown elements of the tab, selection cleared first.
model::DrawList shownElements(CanvasStateShareDrawManager& dm) {
    // This acts on the live tab, not on a copy, so printing or exporting also drops the user's
    // selection. Entries that isMultipleBox recognises are left out of the returned list.
    dm.resetState();
    model::DrawList list;
    for (const auto& e : dm.canvasState().showDrawList())
        if (!model::isMultipleBox(e)) list.append(e);
    return list;
}

// The saved name wins; without one the size serves, so a label of 40.5 by 30 is proposed as
// "40.5x30".
QString exportName(const QString& tab) {
    if (const auto* utils = CanvasSaveUtils::find(tab);
        utils && !utils->patternDataModel.name.isEmpty())
        return utils->patternDataModel.name;
    const QSizeF size = EditSaveTemplateState::state(tab).labelSize();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

}  // namespace

PrintExportHooks& PrintExportActions::hooks() {
    // Built on first use and returned by reference, so replacing an entry affects every tab. The
    // defaults leave excel unset, and until it is installed each label prints as a single item.
    static PrintExportHooks h = defaultHooks();
    return h;
}

model::CanvasGeometry PrintExportActions::geometry(const QString& tabId) {
    const auto& st = EditSaveTemplateState::state(tabId);
    model::CanvasGeometry g = model::CanvasGeometry::rectangle(st.labelSize());
    g.shapeType = st.canvasInfo.shapeType;
    const auto& info = st.canvasInfo;
    // A background is set only when there is an image or a colour. With both, the type is image
    // and the colour is kept beside it; a bgItem without a colour and without an image leaves the
    // geometry with no background.
    if (info.bgImageDate || (info.bgItem && info.bgItem->colorHex)) {
        model::CanvasBackground bg;
        if (info.bgItem) bg.colorHex = info.bgItem->colorHex;
        if (info.bgImageDate) {
            bg.type = model::BackgroundType::image;
            bg.bytes = info.bgImageDate;
        }
        g.background = bg;
    }
    return g;
}

IpLabelItemRef PrintExportActions::labelItem(const model::DrawList& items,
                                             const model::CanvasGeometry& geometry,
                                             std::optional<int> page) {
    auto item = std::make_shared<canvas::IpLabelItem>(items, geometry);
    item->setDotsPerMm(canvas::kDefaultDotsPerMm);
    if (page) item->setPage(page);
    return item;
}

// Separators, colons and control characters become underscores, so "A/B:1" with ".png" gives
// "A_B_1.png". Trimming comes after the replacements and before the last test, because it can
// expose a lone dot: " . " becomes "." and then "label".
QString PrintExportActions::exportFileName(const QString& name, const QString& extension) {
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    safe = safe.trimmed();
    if (safe.isEmpty() || safe == QStringLiteral(".")) safe = QStringLiteral("label");
    return safe + extension;
}

namespace {

// One print item a page, all sharing the template's elements; the renderer makes the page's
// own elements from its row when the page is rendered. A page number beyond the list (the
// preview's copies of a single dynamic page) keeps the last row.
QVariantList lazyPages(const ExcelPageSource& source, const model::DrawList& list,
                       const model::CanvasGeometry& g) {
    QVariantList items;
    // The early return also protects the clamp below, whose upper bound would be -1 for a count of
    // zero, and the call of an empty page function.
    if (source.count <= 0 || !source.page) return items;
    const auto shared = std::make_shared<const model::DrawList>(list);
    const print::LabelPageRenderer base = print::canvasPageRenderer();
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame. Here
    // source and base are read only before the co_await, so the running task does not depend on
    // the lambda after it has been suspended; keep later additions to that order.
    const print::LabelPageRenderer rowPage =
        [source, base](print::LabelPageRequest r) -> QCoro::Task<QImage> {
        // With three rows, page 7 becomes 2 and page -1 becomes 0.
        const int at = std::clamp(r.page, 0, source.count - 1);
        r.drawList = std::make_shared<const model::DrawList>(source.page(at).drawInfo);
        auto rendering = base(std::move(r));
        co_return co_await std::move(rendering);
    };
    items.reserve(source.count);
    for (int i = 0; i < source.count; ++i) {
        auto item = std::make_shared<print::IpLabelItem>(shared, g, rowPage);
        item->setPage(i);
        // The pointer is converted to the base type before it enters the QVariant, since a variant
        // is read back by its stored type. The other branches of toPrint store an IpLabelItemRef
        // instead, so a reader has to handle both.
        items.append(QVariant::fromValue(std::shared_ptr<print::IpBaseItem>(std::move(item))));
    }
    return items;
}

}  // namespace

QCoro::Task<void> PrintExportActions::toPrint(QWidget* context) {
    QPointer<QWidget> ctx(context);
    const QString tab = LabelTabIDProvider::of(context);
    if (tab.isEmpty() || !CanvasStateShareDrawManager::has(tab)) co_return;
    const auto& h = hooks();
    // This reference is used only before the first co_await, as the tab may close during it. The
    // entry type is copied for use afterwards, and the state is fetched anew where it is needed.
    auto& st = EditSaveTemplateState::state(tab);
    const EnterEditType entered = st.enterCanvasDrawType;
    // Being read-only is overridden for the two shared entry types alone, and only if the hook is
    // set and agrees.
    const bool sharedException =
        (entered == EnterEditType::sharePattern || entered == EnterEditType::share) &&
        h.sharedTemplatesPrint && h.sharedTemplatesPrint();
    if (st.isReadOnly() && !sharedException) {
        tell(h.warningToast, QStringLiteral("This template is read-only and cannot be printed."));
        co_return;
    }
    widgets::ZNSmartDialogUtils::showLoading();
    // Catching here keeps dismissLoading reachable: if the background cannot be turned, the
    // failure is logged and printing continues.
    try {
        co_await CanvasStateShareDrawManager::getOrAdd(tab).rotateBgImage();
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("background not turned: %1").arg(e.what()));
    }
    widgets::ZNSmartDialogUtils::dismissLoading();
    // The check follows dismissLoading so that a tab closed during the wait does not leave the
    // loading display on screen.
    if (!ctx || !CanvasStateShareDrawManager::has(tab)) co_return;
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tab);
    if ((entered == EnterEditType::sharePattern || entered == EnterEditType::couldMinePattern ||
         entered == EnterEditType::localMinePattern) &&
        dm.hooks.recordLabelSize)
        dm.hooks.recordLabelSize(EditSaveTemplateState::state(tab).canvasInfo);
    model::DrawList list = shownElements(dm);
    if (h.prepare) {
        auto preparing = h.prepare(ctx, list);
        list = co_await std::move(preparing);
    }
    // Preparing may download, so the tab can be gone by now; geometry below reads this very state.
    // Taking the geometry after the waits also picks up a size changed during them.
    if (!ctx || !EditSaveTemplateState::find(tab)) co_return;
    const model::CanvasGeometry g = geometry(tab);
    QVariantList items;
    const std::optional<ExcelPrintState> excel = h.excel ? h.excel(tab) : std::nullopt;
    // Both the bindings and the file are needed. With only one of them the label prints as a
    // single item with its elements as they stand.
    if (excel && excel->hasBindings && excel->hasExcel) {
        // Bound labels with no selected row stop here with a warning instead of opening the
        // preview.
        if (excel->selectedRowCount == 0) {
            tell(h.warningToast,
                 QStringLiteral("Please select the rows to print in \"Excel Data\" first"));
            co_return;
        }
        // The lazy source makes a row's elements at rendering; the other branch resolves all rows
        // now, before the preview opens.
        if (excel->printPageSource) {
            items = lazyPages(excel->printPageSource(list), list, g);
        } else {
            const QList<ExcelPrintPage> pages =
                excel->resolvePrintPages ? excel->resolvePrintPages(list) : QList<ExcelPrintPage>();
            for (const ExcelPrintPage& page : pages)
                items.append(QVariant::fromValue(labelItem(page.drawInfo, g, page.page)));
        }
    } else {
        items.append(QVariant::fromValue(labelItem(list, g)));
    }
    if (h.showPrintPreview) h.showPrintPreview(ctx, items);
}

// Every path returns true, cancelling and failure included, so the result tells that the action
// ended, not that a file exists. Unlike toPrint, this makes no exception for shared templates and
// does not consult the spreadsheet: one image of the elements is exported.
QCoro::Task<bool> PrintExportActions::saveAsImage(QWidget* context) {
    QPointer<QWidget> ctx(context);
    const QString tab = LabelTabIDProvider::of(context);
    if (tab.isEmpty() || !CanvasStateShareDrawManager::has(tab)) co_return true;
    const auto& h = hooks();
    if (EditSaveTemplateState::state(tab).isReadOnly()) {
        tell(h.warningToast, QStringLiteral("This template is read-only and cannot be exported."));
        co_return true;
    }
    model::DrawList list = shownElements(CanvasStateShareDrawManager::getOrAdd(tab));
    if (h.prepare) {
        auto preparing = h.prepare(ctx, list);
        list = co_await std::move(preparing);
    }
    if (!ctx || !EditSaveTemplateState::find(tab)) co_return true;
    QByteArray png;
    try {
        // Rendering precedes the file dialog, so a label that throws here ends the export before
        // the user is asked for a path.
        png = labelItem(list, geometry(tab))->previewPng();
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("label image not rendered: %1").arg(e.what()));
        co_return true;
    }
    // The label renderer always gives PNG.
    const QString extension = QStringLiteral(".png");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString name = exportFileName(exportName(tab), extension);
    // Without a known download folder the bare name is proposed.
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const QString path =
        h.saveFileName
            ? h.saveFileName(ctx, l10n::translate(QStringLiteral("Save As")), proposed,
                             widgets::FileDialogs::filter(l10n::translate(QStringLiteral("Images")),
                                                          {QStringLiteral("*") + extension}))
            : QString();
    // An empty path means the dialog was cancelled or no dialog hook is set; neither shows a
    // message.
    if (path.isEmpty() || png.isEmpty()) co_return true;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit. The chain stops
    // at the first failure, so a short write is never committed and a file already at that path
    // keeps its content.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(png) == png.size() &&
                         file.flush() && file.commit();
    if (!written) {
        AppLogger::warning(QStringLiteral("label image not written: %1").arg(file.errorString()));
        tell(h.errorToast, QStringLiteral("Save Failed"));
    }
    co_return true;
}

QCoro::Task<void> PrintExportActions::showEditCanvasInfoDialog(QWidget* context) {
    QPointer<QWidget> ctx(context);
    const QString tab = LabelTabIDProvider::of(context);
    if (tab.isEmpty() || !EditSaveTemplateState::find(tab) || !hooks().editCanvasInfo) co_return;
    // The label's size is part of the document a read-only tab must not change.
    if (EditSaveTemplateState::state(tab).isReadOnly()) co_return;
    // A copy, because the state may be deleted while the dialog is open; it is also what the
    // answer is compared with.
    const model::PatternCanvasInfoModel current = EditSaveTemplateState::state(tab).canvasInfo;
    core::CanvasInfoData record = services::PatternCanvasInfoModelExt::canvasInfoModel(current);
    // The Name field shows the label's name, not the name of the size it was made with.
    const auto* saving = CanvasSaveUtils::find(tab);
    const QString labelName = saving ? saving->patternDataModel.name : QString();
    if (!labelName.isEmpty()) record.name = labelName;
    auto asking = hooks().editCanvasInfo(ctx, record);
    const std::optional<core::CanvasInfoData> edited = co_await std::move(asking);
    auto* st = EditSaveTemplateState::find(tab);
    // No value means the dialog gave no answer, and a null state means the tab closed meanwhile;
    // in both cases nothing is written.
    if (!edited || !st) co_return;
    // Only size and shape count as a change. Going from 50 by 30 to 60 by 30 resets the canvas
    // manager's initial state, while a new background alone is stored without that reset.
    const bool changed = edited->width != current.size.width() ||
                         edited->height != current.size.height() ||
                         edited->shapeType != current.shapeType;
    // The earlier record is the base, so fields other than size, shape and background keep their
    // values.
    model::PatternCanvasInfoModel next = current;
    next.size = QSizeF(edited->width, edited->height);
    next.shapeType = edited->shapeType;
    next.bgImageDate = edited->bgUint8List;
    next.bgItem = edited->bgItem;
    st->canvasInfo = next;
    if (changed && CanvasManager::has(tab)) CanvasManager::getOrAdd(tab).resetInitState();
}

}  // namespace qm::editor
