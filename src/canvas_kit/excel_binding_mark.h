#pragma once
// The hatch over a selected element bound to a spreadsheet column: faint 45° lines rising to
// the right, one logical pixel apart, clipped to the element's upright box. It depends only
// on the box's size, so it is drawn in screen pixels at any zoom.

#include <QLineF>
#include <QList>
#include <QPainter>
#include <QRectF>

namespace qm::canvas {

class ExcelBindingMarkWidget {
public:
    // The lines in box coordinates: (x, h) to (x + h, 0) for x = -h, -h + 1, … while x < w.
    static QList<QLineF> hatchLines(QSizeF box);
    // Grey at 15 % opacity, half a pixel wide, clipped to `box`.
    static void paint(QPainter& p, const QRectF& box);
};

}  // namespace qm::canvas
