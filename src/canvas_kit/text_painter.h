#pragma once
// The text of text, date and serial-number elements inside their box: scaled or legacy
// layout, placed by the payload's alignment, or cut out of a fill of the element's colour
// when the element prints reversed.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "element_model/items/draw_attribute_item.h"

namespace qm::canvas {

// The text an element shows: a live date's current time, a serial number's value, else the
// text payload's content (an empty text shows the editor's placeholder).
QString elementText(const model::DrawAttributeItem& e);

// Fills the box with the colour and erases the glyphs from it, placed by the alignment;
// the text may be wider than the box and is then cut by it.
namespace KnockoutTextPainter {
void paint(QPainter& painter, const QSizeF& box, const QColor& fill, const Alignment& alignment,
           const QSizeF& textSize, const std::function<void(QPainter&, QPointF)>& paintGlyphs);
}  // namespace KnockoutTextPainter

// The text view of text, date and serial-number elements; nothing without a text payload.
namespace TextContainerWidget {
void paint(QPainter& painter, const model::DrawAttributeItem& e);
}  // namespace TextContainerWidget

}  // namespace qm::canvas
