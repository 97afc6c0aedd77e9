#include "canvas_kit/dash_path.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace qm::canvas {

namespace {
// Qt flattens curves to about a pixel of the given transform; paths are in millimetres.
constexpr double kFlattenScale = 256;
// A dash or gap shorter than this is drawn this long: below a dot of any printer and a pixel
// of the editor's closest zoom, and a stored pattern of 1e-300 would otherwise never end.
constexpr double kMinPiece = 0.02;
// Pieces of one contour at most; a longer contour gets longer pieces.
constexpr double kMaxPieces = 20000;

double segmentLength(const QPointF& a, const QPointF& b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}
}  // namespace

QList<QPolygonF> flattenedContours(const QPainterPath& path) {
    const QTransform up = QTransform::fromScale(kFlattenScale, kFlattenScale);
    const QTransform down = QTransform::fromScale(1 / kFlattenScale, 1 / kFlattenScale);
    QList<QPolygonF> out;
    for (const QPolygonF& p : path.toSubpathPolygons(up)) out.append(down.map(p));
    return out;
}

double contourLength(const QPolygonF& contour) {
    double length = 0;
    for (qsizetype i = 1; i < contour.size(); ++i)
        length += segmentLength(contour[i - 1], contour[i]);
    return length;
}

QPolygonF contourPiece(const QPolygonF& contour, double start, double end) {
    QPolygonF piece;
    if (contour.size() < 2 || end < start) return piece;
    double at = 0;
    for (qsizetype i = 1; i < contour.size(); ++i) {
        const QPointF a = contour[i - 1];
        const QPointF b = contour[i];
        const double len = segmentLength(a, b);
        const double segEnd = at + len;
        if (len > 0 && segEnd >= start && at <= end) {
            const double from = std::max(start, at);
            const double to = std::min(end, segEnd);
            const QPointF pa = a + (b - a) * ((from - at) / len);
            const QPointF pb = a + (b - a) * ((to - at) / len);
            if (piece.isEmpty()) piece << pa;
            piece << pb;
        }
        at = segEnd;
        if (at > end) break;
    }
    return piece;
}

namespace DashPath {

QPainterPath dashStylePath(const QPainterPath& path, const std::vector<double>& pattern) {
    if (std::none_of(pattern.begin(), pattern.end(), [](double v) { return v > 0; })) return path;
    const std::size_t n = pattern.size();
    QPainterPath out;
    for (const QPolygonF& contour : flattenedContours(path)) {
        const double length = contourLength(contour);
        if (!std::isfinite(length)) continue;
        const double least = std::max(kMinPiece, length / kMaxPieces);
        double d = 0;
        for (std::size_t i = 0; d < length; ++i) {
            double value = pattern[i % n];
            if (!(value > 0)) continue;  // zero, negative and NaN are skipped
            value = std::min(std::max(value, least), length - d);
            if (i % 2 == 0) out.addPolygon(contourPiece(contour, d, d + value));
            d += value;
        }
    }
    return out;
}

}  // namespace DashPath

}  // namespace qm::canvas
