/*
 * Copies a picture element's box and image for printing and turns its angle from degrees into
 * radians: 90 becomes about 1.571.
 */
#include "element_model/canvas/preview_canvas_item.h"

#include <numbers>

namespace qm::model {

std::optional<PicturePreviewItem> PicturePreviewItem::fromElement(const DrawAttributeItem& item) {
    if (item.editType != EditType::picture || !item.pictureItem) return std::nullopt;
    return PicturePreviewItem{QRectF(item.origin, item.size), item.pictureItem->imageModel,
                              item.angle * std::numbers::pi / 180};
}

}  // namespace qm::model
