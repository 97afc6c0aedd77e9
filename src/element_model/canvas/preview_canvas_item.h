#pragma once
// A label page rendered for printing: the page without its pictures, and the pictures apart,
// so that each is dithered with its own setting at its own size.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <optional>

#include "element_model/items/draw_attribute_item.h"
#include "element_model/pictures/edit_and_filter_model.h"

namespace qm::model {

struct PicturePreviewItem {
    QRectF rect;  // the element's box in millimetres, not rotated
    EditAndFilterModel imageModel;
    double angle = 0;  // radians, clockwise about the box's centre

    // The picture of a picture element; none for any other element.
    static std::optional<PicturePreviewItem> fromElement(const DrawAttributeItem& item);
    bool operator==(const PicturePreviewItem&) const = default;
};

struct PreviewCanvasItem {
    QByteArray canvasImage;                  // PNG of the page without its pictures
    QList<PicturePreviewItem> pictureItems;  // in the order of the page's picture elements

    bool operator==(const PreviewCanvasItem&) const = default;
};

}  // namespace qm::model
