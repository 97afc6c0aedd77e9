#pragma once
// The actions on a whole label: print (one print item for the label, or one per selected
// spreadsheet row, handed to the print preview), export as a PNG of the label as printed,
// and the label settings dialog. Everything is found from the editor context's tab.

#include <qcorotask.h>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "canvas_kit/ip_label_item.h"
#include "core/records/canvas_info_data.h"
#include "element_model/canvas/canvas_info.h"
#include "element_model/items/draw_attributes_list.h"

namespace qm::editor {

// Print items travel to the preview as shared pointers in QVariants.
using IpLabelItemRef = std::shared_ptr<canvas::IpLabelItem>;

// One spreadsheet page: the elements with that row's values, its place in the selected rows.
struct ExcelPrintPage {
    model::DrawList drawInfo;
    int page = 0;
    int rowIndex = 0;
};

// The selected rows' pages, each made when it is rendered.
struct ExcelPageSource {
    int count = 0;
    std::function<ExcelPrintPage(int page)> page;
};

// The tab's spreadsheet as printing sees it.
struct ExcelPrintState {
    bool hasBindings = false;
    bool hasExcel = false;
    int selectedRowCount = 0;
    // The pages of the selected rows for the elements, in the order of the selection.
    std::function<QList<ExcelPrintPage>(const model::DrawList&)> resolvePrintPages;
    // The same pages listed cheaply: preferred when set. A page's elements are made, its texts
    // measured and the page rendered only when the preview or the print runner reaches it.
    std::function<ExcelPageSource(const model::DrawList&)> printPageSource;
};

struct PrintExportHooks {
    // The tab's spreadsheet; none when the program has none for it.
    std::function<std::optional<ExcelPrintState>(const QString& tabId)> excel;
    // Loads missing materials and prepares fonts; gives the list to render.
    std::function<QCoro::Task<model::DrawList>(QWidget* context, model::DrawList)> prepare;
    // Defaults: the navigator's print preview, the native save-file dialog, the size editor.
    std::function<void(QWidget* context, QVariantList items)> showPrintPreview;
    std::function<QString(QWidget* context, const QString& title, const QString& proposed,
                          const QString& filter)>
        saveFileName;
    std::function<QCoro::Task<std::optional<core::CanvasInfoData>>(QWidget*, core::CanvasInfoData)>
        editCanvasInfo;
    // Texts are catalogue keys; the defaults translate them into the program's toasts.
    std::function<void(const QString&)> warningToast;
    std::function<void(const QString&)> errorToast;
    // Whether a read-only shared template may print (the build's shared open mode).
    std::function<bool()> sharedTemplatesPrint;
};

namespace PrintExportActions {

PrintExportHooks& hooks();

// The label's geometry from the tab's size record, quarter turns top.
model::CanvasGeometry geometry(const QString& tabId);
// One print item per page; the page is set only for spreadsheet pages.
IpLabelItemRef labelItem(const model::DrawList& items, const model::CanvasGeometry& geometry,
                         std::optional<int> page = std::nullopt);
// The export's proposed file name: one path segment, never "." or "..", with the extension.
QString exportFileName(const QString& name, const QString& extension);

QCoro::Task<void> toPrint(QWidget* context);
// Completes after the export has finished or stopped.
QCoro::Task<bool> saveAsImage(QWidget* context);
QCoro::Task<void> showEditCanvasInfoDialog(QWidget* context);

}  // namespace PrintExportActions

}  // namespace qm::editor
