#pragma once
// Bound elements on a tab's canvas: a new text element per added column, the column's
// elements hidden when it is removed, an element moved to another column, and its kind
// switched between text and codes. Every call works on that tab's draw manager and
// spreadsheet state only.

#include <QString>
#include <optional>

#include "element_model/items/draw_attribute_item.h"
#include "spreadsheet/excel_template_info.h"

namespace qm::panels {

class ExcelCanvasBinding {
public:
    // The new element, or none when the column is unknown, already bound, or an element of
    // it hidden earlier was shown again.
    static std::optional<model::DrawAttributeItem> addColumn(const QString& column,
                                                             const QString& tabId);
    // Hides the column's elements (one undo record) and sets their bindings aside.
    static void removeColumn(const QString& column, const QString& tabId);
    // The element bound to the column instead, keeping its header flag; none for an unknown
    // column.
    static std::optional<model::DrawAttributeItem> rebind(const QString& column,
                                                          const model::DrawAttributeItem& element,
                                                          const QString& tabId);
    // The element as text, one- or two-dimensional code, showing the same content; a locked
    // element comes back unchanged.
    static model::DrawAttributeItem switchType(const model::DrawAttributeItem& element,
                                               const QString& tabId, model::EditType target);

    // "Column: value" of the current row.
    static QString contentOf(const QString& column, const QString& tabId);
    // What the element shows once its kind changes.
    static QString resolvedContent(const std::optional<spreadsheet::ExcelBinding>& binding,
                                   const model::DrawAttributeItem& element, const QString& tabId);
    static void applyCurrentRow(const QString& tabId);
};

}  // namespace qm::panels
