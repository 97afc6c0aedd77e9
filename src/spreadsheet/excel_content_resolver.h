#pragma once
// A row's values written into bound elements, and the print pages of the selected rows. The
// page list is cheap: it holds the elements, the shown sheet and the bindings once, shared
// by every page; a page's elements are made, and its texts measured, only when the preview or
// the print runner asks for that page.

#include <QList>
#include <QString>
#include <memory>

#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/draw_attributes_list.h"
#include "spreadsheet/excel_template_info.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::spreadsheet {

class ExcelState;

namespace ExcelBindingContent {
// The element with the text in its text payload (scaled calculation); a text element of a
// usable width gets the height of the new text laid out at that width. Elements without a
// text payload come back unchanged.
model::DrawAttributeItem apply(const QString& text, const model::DrawAttributeItem& element);
// Every element with a binding and a text payload gets the row's text; others stay as they
// are, in place. The label's texts together stay within the total a template may hold: a
// cell past what is left is cut (the later bound elements first), so every row's page is laid
// out within the limits' time. The columns whose cells were cut, in element order, go to `cut`.
model::DrawList applyRow(const model::DrawList& elements, const sheets::ExcelSheetInfo& sheet,
                         int row, const QList<ExcelBinding>& bindings, QStringList* cut = nullptr);
}  // namespace ExcelBindingContent

struct ExcelPrintPage {
    model::DrawList drawInfo;
    int page = 0;
    int rowIndex = 0;
};

// The selected rows' pages, made on demand.
class ExcelPrintPages {
public:
    ExcelPrintPages() = default;
    ExcelPrintPages(model::DrawList elements, sheets::ExcelSheetInfo sheet,
                    QList<ExcelBinding> bindings, QList<int> rows);

    int count() const;
    int rowIndex(int page) const;
    // The page's elements with its row's values; the unchanged list without bindings.
    ExcelPrintPage page(int page) const;

private:
    struct Shared;
    std::shared_ptr<const Shared> d_;
};

namespace ExcelContentResolver {
// One page per selected row, in ascending order; none without rows or without a selection.
ExcelPrintPages printPages(const model::DrawList& elements, const ExcelState& state);
// The same, every page made now.
QList<ExcelPrintPage> resolvePrintPages(const model::DrawList& elements, const ExcelState& state);
}  // namespace ExcelContentResolver

}  // namespace qm::spreadsheet
