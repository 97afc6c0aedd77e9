#pragma once
// Selection and visibility views of a list of elements. Each returns a new list in the
// order of the given one.

#include <QList>

#include "element_model/items/draw_attribute_item.h"

namespace qm::model {

using DrawList = QList<DrawAttributeItem>;

// Selected elements; the multi-select box counts when its own flag is set.
DrawList allSelectedList(const DrawList& list);
// Selected elements without the multi-select box.
DrawList selectedList(const DrawList& list);
// Visible elements; the box counts when it is shown.
DrawList allShowList(const DrawList& list);
// Visible elements without the box.
DrawList showList(const DrawList& list);
// The same list with every selected element replaced by a deselected copy.
DrawList clearSelection(const DrawList& list);
// Every element is locked (true for an empty list).
bool locked(const DrawList& list);

}  // namespace qm::model
