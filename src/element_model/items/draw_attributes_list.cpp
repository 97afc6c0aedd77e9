/*
 * Picks elements out of a list by their selected and isShow flags, with or without the multipleBox
 * element, and builds a deselected copy. The four views differ only in the predicate they hand to
 * filtered, which keeps the list order.
 */
#include "element_model/items/draw_attributes_list.h"

#include <algorithm>

namespace qm::model {

namespace {

// A list that keeps every element is shared, not copied: the canvas asks for the shown
// elements on every change, and mostly all of them show.
template <class Pred>
DrawList filtered(const DrawList& list, Pred keep) {
    const auto firstDropped = std::find_if_not(list.cbegin(), list.cend(), keep);
    if (firstDropped == list.cend()) return list;
    DrawList out;
    out.reserve(list.size());
    // Elements before firstDropped are known to pass and are taken untested. For keep results yes,
    // yes, no, yes, positions 0 and 1 go straight in, 2 is skipped and 3 is tested.
    for (auto it = list.cbegin(); it != list.cend(); ++it) {
        if (it < firstDropped || (it > firstDropped && keep(*it))) out.append(*it);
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
    // Iterating the non-const copy detaches it from the shared data, so the caller's list keeps
    // its flags.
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
