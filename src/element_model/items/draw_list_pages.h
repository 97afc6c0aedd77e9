#pragma once
// Queries on a list of elements used when saving, rendering and printing, and the serial
// values of each print page.

#include <QList>
#include <array>
#include <optional>

#include "element_model/canvas/element_geometry.h"
#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/draw_attributes_list.h"

namespace qm::model::DrawAttributesList {

// The element whose turned bounds reach lowest; on a tie the later one.
std::optional<DrawAttributeItem> maxYItem(const DrawList& list);
double itemMaxY(const DrawList& list);
// Pictures (with their payload) first, then everything else; both in list order.
std::array<DrawList, 2> separatePictureOrNormal(const DrawList& list);
// Every picture element loses its dithered image, in place.
void putBeforeDisposal(DrawList& list);
// Any serial-number element or serial barcode.
bool isHasDynamic(const DrawList& list);
// Serial values of print page `page` (from 0), in place; serial-number texts are measured again.
void dynamicFromPage(DrawList& list, std::int64_t page, const TextMeasureFn& measure);

}  // namespace qm::model::DrawAttributesList
