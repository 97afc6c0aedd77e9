#pragma once
// Strokes at the dots they are drawn at. A page is drawn antialiased and then cut at a grey
// threshold; a stroke thinner than a dot that falls across two rows of dots greys both and
// leaves neither. So a stroke is at least one dot wide at whatever dots its painter draws,
// and a thin straight side along the dot grid lies on one whole row or column of dots:
// the screen, the preview and every printer keep the same sides.

#include <QPainter>
#include <QRectF>
#include <QTransform>

namespace qm::canvas {

// The straight sides of an outline, in the painter's units: a rectangle's four, or a line
// along one axis (a box of no height or no width), or none that lie along the axes.
enum class StraightSides { none, rectangle, line };

struct StrokeOnDots {
    // The pen's width in the painter's units.
    double width = 0;
    // Applied to the painter before the outline is drawn: the sides laid on whole dots.
    QTransform place;
};

// The painter's mapping from its units onto the dots of its device.
QTransform toDeviceDots(const QPainter& painter);

// The stroke of `width` around `box` as it is drawn at `dots`: unchanged when it is a dot wide
// or more; else widened to one dot, and its straight sides laid each on the row or column of
// dots that holds its middle, where the mapping keeps the axes along the axes.
StrokeOnDots strokeOnDots(const QTransform& dots, double width, const QRectF& box,
                          StraightSides sides);

}  // namespace qm::canvas
