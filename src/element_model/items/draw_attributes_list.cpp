#include "element_model/items/draw_attributes_list.h"

#include <algorithm>

namespace qm::model {

namespace {

template <class Pred>
DrawList filtered(const DrawList& list, Pred keep) {
    DrawList out;
    for (const auto& e : list) {
        if (keep(e)) out.append(e);
    }
    return out;
}

bool box(const DrawAttributeItem& e) {
    return e.editType == EditType::multipleBox;
}

}  // namespace

DrawList allSelectedList(const DrawList& list) {
    return filtered(list, [](const DrawAttributeItem& e) { return e.selected; });
}

DrawList selectedList(const DrawList& list) {
    return filtered(list, [](const DrawAttributeItem& e) { return e.selected && !box(e); });
}

DrawList allShowList(const DrawList& list) {
    return filtered(list, [](const DrawAttributeItem& e) { return e.isShow; });
}

DrawList showList(const DrawList& list) {
    return filtered(list, [](const DrawAttributeItem& e) { return e.isShow && !box(e); });
}

DrawList clearSelection(const DrawList& list) {
    DrawList out = list;
    for (auto& e : out) {
        if (e.selected) e.selected = false;
    }
    return out;
}

bool locked(const DrawList& list) {
    return std::all_of(list.begin(), list.end(),
                       [](const DrawAttributeItem& e) { return e.locked; });
}

}  // namespace qm::model
