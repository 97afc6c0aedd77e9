/*
 * Links spreadsheet columns to canvas elements for one tab at a time, working between two stores
 * looked up by tab id: the spreadsheet state, which holds the bindings and the current row, and
 * the draw manager, which holds the elements. Adding or rebinding a column records the binding
 * first and then calls the state's applyCurrentRow, so the row is applied with the new binding in
 * place. Switching an element's kind goes through the draw manager instead, with the content
 * worked out beforehand from the binding or the element's own text. A missing store leads to an
 * early return or an empty value, not an error.
 */
#include "editor/panels/excel/excel_canvas_binding.h"

#include "editor/model/draw_manager.h"
#include "element_model/items/text_limits.h"
#include "spreadsheet/excel_state.h"

namespace qm::panels {

using editor::CanvasStateShareDrawManager;
using model::DrawAttributeItem;
using model::EditType;
using spreadsheet::ExcelBinding;
using spreadsheet::ExcelState;

namespace {

// The has() check comes first, so that asking about a tab without a manager gives null and does
// not reach getOrAdd.
CanvasStateShareDrawManager* managerOf(const QString& tabId) {
    return CanvasStateShareDrawManager::has(tabId) ? &CanvasStateShareDrawManager::getOrAdd(tabId)
                                                   : nullptr;
}

bool hasColumn(const ExcelState& st, const QString& column) {
    return st.columns().contains(column);
}

// No current row and a cell without a value both come back as an empty string, so callers can join
// the result to a header without checking.
QString currentValue(const ExcelState& st, const QString& column, const QString& origin = {}) {
    if (!st.hasCurrentRow()) return {};
    return st.cellValue(st.currentRow(), column, origin).value_or(QString());
}

// Compares two yes/no answers: a two-dimensional symbology fits twoCode, and a one-dimensional one
// fits every other kind. The caller has already ruled out text as the kind.
bool sameFamily(model::CodeEncodingType t, EditType kind) {
    return model::isTwoDimensional(t) == (kind == EditType::twoCode);
}

}  // namespace

void ExcelCanvasBinding::applyCurrentRow(const QString& tabId) {
    if (auto* st = ExcelState::find(tabId)) st->applyCurrentRow();
}

QString ExcelCanvasBinding::contentOf(const QString& column, const QString& tabId) {
    const ExcelState* st = ExcelState::find(tabId);
    return column + QStringLiteral(": ") + (st ? currentValue(*st, column) : QString());
}

// An unbound element keeps its own text, or gives an empty string if it has no text item. For a
// bound one, column "Size" with value 42 gives "Size: 42" with the header flag and "42" without
// it; the length limit is applied after the header is joined on, so the header counts towards it.
QString ExcelCanvasBinding::resolvedContent(const std::optional<ExcelBinding>& binding,
                                            const DrawAttributeItem& element,
                                            const QString& tabId) {
    if (!binding) {
        if (element.textItem) return element.textItem->content;
        return {};
    }
    const ExcelState* st = ExcelState::find(tabId);
    const QString value =
        st ? currentValue(*st, binding->columnName, binding->originColumnName) : QString();
    return model::withinTextLimit(
        binding->showColumnName ? binding->columnName + QStringLiteral(": ") + value : value);
}

std::optional<DrawAttributeItem> ExcelCanvasBinding::addColumn(const QString& column,
                                                               const QString& tabId) {
    ExcelState* st = ExcelState::find(tabId);
    CanvasStateShareDrawManager* dm = managerOf(tabId);
    if (!st || !dm || !hasColumn(*st, column)) return std::nullopt;
    // Pruning runs before the bound check, so the check sees the bindings that remain afterwards.
    st->pruneMissingBindings();
    if (st->isColumnBound(column)) return std::nullopt;
    if (st->restoreHiddenColumn(column)) {
        st->applyCurrentRow();
        return std::nullopt;
    }
    const auto added = dm->putExcelBindingText(contentOf(column, tabId));
    if (!added) return std::nullopt;
    st->bind(added->id, column, {}, true);
    st->applyCurrentRow();
    return added;
}

void ExcelCanvasBinding::removeColumn(const QString& column, const QString& tabId) {
    ExcelState* st = ExcelState::find(tabId);
    if (!st) return;
    // A hidden element keeps no selection.
    if (CanvasStateShareDrawManager* dm = managerOf(tabId)) {
        // The elements are found through the column's bindings, so this has to run before
        // hideColumn sets those bindings aside.
        for (const ExcelBinding& b : st->bindingsOfColumn(column))
            for (const DrawAttributeItem& e : dm->canvasState().drawList())
                if (e.id == b.drawItemId && e.selected) {
                    DrawAttributeItem::Changes c;
                    c.selected = false;
                    dm->upDataBasic({.checkedItem = e, .addRecord = false, .changes = c});
                }
        dm->upDataMultipleBoxRect();
    }
    st->hideColumn(column);
}

std::optional<DrawAttributeItem> ExcelCanvasBinding::rebind(const QString& column,
                                                            const DrawAttributeItem& element,
                                                            const QString& tabId) {
    ExcelState* st = ExcelState::find(tabId);
    if (!st || !hasColumn(*st, column)) return std::nullopt;
    const auto present = st->bindingOf(element.id);
    // An element that had no binding yet starts with the column name shown.
    st->bind(element.id, column, {}, present ? present->showColumnName : true);
    st->applyCurrentRow();
    return element;
}

DrawAttributeItem ExcelCanvasBinding::switchType(const DrawAttributeItem& element,
                                                 const QString& tabId, EditType target) {
    CanvasStateShareDrawManager* dm = managerOf(tabId);
    if (!dm || element.locked) return element;
    const ExcelState* st = ExcelState::find(tabId);
    const QString content =
        resolvedContent(st ? st->bindingOf(element.id) : std::nullopt, element, tabId);
    DrawAttributeItem::Changes c;
    if (target == EditType::text) {
        model::KELTextItem text = element.textItem ? *element.textItem : dm->textItemDef(content);
        text.content = content;
        c.editType = EditType::text;
        // The text box takes nine tenths of the label's width, so a label 50 wide gives 45; the
        // height is measured from the text itself.
        c.size = QSizeF(dm->labelSize().width() * 0.9, dm->textSize(text, EditType::text).height());
        c.textItem = text;
        c.scaleMode = model::ScaleMode::widthOnly;
    } else {
        // The old symbology is kept if it suits the target. A two-dimensional code turned into a
        // one-dimensional one passes none, which leaves the choice to initCodeItem.
        std::optional<model::CodeEncodingType> symbology;
        if (element.codeItem && sameFamily(element.codeItem->barCodeType, target))
            symbology = element.codeItem->barCodeType;
        const DrawAttributeItem made = dm->initCodeItem(symbology, target, content);
        c.editType = target;
        c.codeItem = made.codeItem;
        if (made.textItem) {
            model::KELTextItem text = *made.textItem;
            text.content = content;
            c.textItem = text;
        }
        c.size = made.size;
        c.scaleMode =
            target == EditType::twoCode ? model::ScaleMode::equal : model::ScaleMode::nonEqual;
        c.origin = element.origin;
    }
    const auto updated = dm->upDataBasic({.checkedItem = element, .changes = c});
    // If the manager reports no update, the caller gets the element it passed in.
    return updated.value_or(element);
}

}  // namespace qm::panels
