#pragma once
// Corner radii of a box, one elliptical radius per corner, as the shared widgets round their
// buttons and tags.

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace qm::model {

struct BorderRadius {
    QSizeF topLeft;
    QSizeF topRight;
    QSizeF bottomRight;
    QSizeF bottomLeft;

    static BorderRadius circular(double r) {
        const QSizeF s(r, r);
        return {s, s, s, s};
    }
    bool operator==(const BorderRadius&) const = default;

    // The radii as drawn on a box: when two radii along a side would overlap, all of them are
    // scaled down by the same factor until they just meet.
    BorderRadius resolvedFor(const QRectF& box) const;
    // The outline of the box with these corners.
    QPainterPath toPath(const QRectF& box) const;
};

struct BorderRadiusExt {
    // Radius 1000 on every corner: any box of ordinary size gets semicircular ends.
    static BorderRadius semicircle() { return BorderRadius::circular(1000); }
};

}  // namespace qm::model
