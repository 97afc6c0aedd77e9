#pragma once
// Painting helpers of the controls: rounded outlines with a radius per corner, and soft drop
// shadows behind rounded panels, painted by the panel's parent so the shadow may pass the
// panel's edge.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

// Corner radii, clockwise from the top left.
struct Corners {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static Corners all(double r) { return {r, r, r, r}; }
    static Corners top(double r) { return {r, r, 0, 0}; }
    static Corners bottom(double r) { return {0, 0, r, r}; }
    bool operator==(const Corners&) const = default;
};
QPainterPath roundedPath(const QRectF& box, const Corners& corners);

// The keyboard's place on a control that draws itself: the accent's 2 px ring inside the box.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius);
// The same on a toggle, whose selection is the accent already: a dark 2 px ring, on or off,
// so a focused toggle never looks like a selected one (as the style sheet's toggles).
void paintToggleFocusRing(QPainter& painter, const QRectF& box, double radius);

// Paints one shadow of a rounded box: a blurred copy of the box, moved by the offset.
void paintShadow(QPainter& painter, const QRectF& box, double radius, const Ui::Shadow& shadow);
void paintShadows(QPainter& painter, const QRectF& box, double radius,
                  const Ui::ShadowPair& shadows);
// How far the shadows reach past the box on each side.
double shadowReach(const Ui::ShadowPair& shadows);
// The radius of the box passes that blur a shadow.
int shadowBoxRadius(double blur, qreal devicePixelRatio);

namespace detail {
// The shadow's picture at the box's full size, as it is painted where slicing does not apply.
QImage fullShadowShape(QSizeF size, double radius, double blur, QRgb colour, qreal dpr);
}  // namespace detail

}  // namespace qm::widgets
