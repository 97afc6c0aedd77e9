#pragma once
// Pieces of a path by arc length: what the dashed outlines are cut from. Qt strokes dashes in
// pen widths and restarts them per sub-path its own way, so the dash rules are kept here.

#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <utility>
#include <vector>

namespace qm::canvas {

using Range = std::pair<double, double>;

// The contours of a path flattened finely enough for label units (a few thousandths of a
// millimetre apart from the curve).
QList<QPolygonF> flattenedContours(const QPainterPath& path);
double contourLength(const QPolygonF& contour);
// The part [start, end] of a contour measured from its first point, as an open polyline.
QPolygonF contourPiece(const QPolygonF& contour, double start, double end);

namespace DashPath {
// Even pattern positions are dashes, odd ones gaps; the pattern restarts on every contour.
// An empty pattern, or one without a positive entry, gives the path itself. Dashes and gaps
// are at least 0.02 (and at least a 20,000th of the contour), so a stored pattern of tiny
// values cannot make pieces without end.
QPainterPath dashStylePath(const QPainterPath& path, const std::vector<double>& pattern);
}  // namespace DashPath

}  // namespace qm::canvas
