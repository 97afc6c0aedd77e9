/*
 * Finds the element, and the part of it, under a point given in millimetres. Handles are laid out
 * around the corners of the element's rotated bounds, with sizes obtained by dividing screen
 * pixels by the tab's current zoom. A canvas query first collects the selected elements whose
 * handles contain the point and, if there are none, the shown elements whose bounds contain it.
 * One candidate is then picked by kind and stacking order, and the same handle and bounds tests
 * name the part that was hit.
 */
#include "element_model/canvas/hit_testing.h"

#include "element_model/canvas/element_geometry.h"

namespace qm::model {

namespace {

// Handle side in millimetres.
double handleSide(const FindTabContext& ctx) {
    // At a scale of 10 pixels per millimetre this gives 2 mm.
    return 20.0 / ctx.scale();
}

QRectF square(QPointF origin, double side) {
    return QRectF(origin, QSizeF(side, side));
}

// Tests the handles alone, not the body. The bottom-left handle counts for pictures only, in step
// with findTapDirectionType; if the two differed, a hit found here could be reported as another
// part.
bool isItemSelected(const DrawAttributeItem& e, QPointF p, const FindTabContext& ctx) {
    return rectContains(tlRect(e, ctx), p) || rectContains(trRect(e, ctx), p) ||
           (isRealPicture(e) && rectContains(blRect(e, ctx), p)) || rectContains(brRect(e, ctx), p);
}

// Texts, codes, pictures and lines first, then decals, then borders, then closed shapes;
// among equals the highest in the stacking order.
std::optional<DrawAttributeItem> getFilteredItem(const DrawList& candidates) {
    if (candidates.isEmpty()) return std::nullopt;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        // A shape without its shapeItem counts as closed; testing for it first guards the
        // dereference.
        const bool closedShape =
            it->editType == EditType::shape && !(it->shapeItem && isLine(*it->shapeItem));
        if (!isRealMaterial(*it) && !closedShape) return *it;
    }
    for (EditType kind : {EditType::decal, EditType::border}) {
        for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
            if (it->editType == kind) return *it;
        }
    }
    return candidates.last();
}

}  // namespace

double FindTabContext::scale() const {
    return CanvasState::state(labelTabID).canvasScale();
}

QString FindTabContext::toString() const {
    // A QPointer turns null once its object is destroyed, so a stale context prints as null.
    const QString ctx =
        context ? QString::fromLatin1(context->metaObject()->className()) : QStringLiteral("null");
    return QStringLiteral("LabelTabContext(context: ") + ctx + QStringLiteral(", labelTabID: ") +
           labelTabID + QStringLiteral(")");
}

QPointF toScale(QPointF offset, const FindTabContext& ctx) {
    return offset / ctx.scale();
}
QSizeF toScale(QSizeF size, const FindTabContext& ctx) {
    return size / ctx.scale();
}
double toScale(int pixels, const FindTabContext& ctx) {
    return double(pixels) / ctx.scale();
}

QMarginsF scaleIn(const QMarginsF& m, double zoom) {
    return QMarginsF(m.left() / zoom, m.top() / zoom, m.right() / zoom, m.bottom() / zoom);
}

QMarginsF edgeInsetsToScale(const FindTabContext& ctx) {
    return scaleIn(QMarginsF(2, 2, 2, 2), ctx.scale());
}

QString toString(TapDirectionType t) {
    // Indexed by the enum value, so the names must stay in the order of TapDirectionType and cover
    // each enumerator.
    static const char* const names[] = {"inside",     "topLeft",     "topRight",
                                        "bottomLeft", "bottomRight", "outSide"};
    return QStringLiteral("TapDirectionType.") + QLatin1String(names[int(t)]);
}

// Half a side of offset centres the handle on a corner of the turned bounds, not on the element's
// own turned corner. With a 2 mm side and that corner at (30, 40) the origin is (29, 39).
QPointF tlOrigin(const DrawAttributeItem& e, const FindTabContext& ctx) {
    const QRectF b = rotatedAabb(e);
    const double h = handleSide(ctx) / 2;
    return {b.left() - h, b.top() - h};
}
QRectF tlRect(const DrawAttributeItem& e, const FindTabContext& ctx) {
    return square(tlOrigin(e, ctx), handleSide(ctx));
}

QPointF trOrigin(const DrawAttributeItem& e, const FindTabContext& ctx) {
    const QRectF b = rotatedAabb(e);
    const double h = handleSide(ctx) / 2;
    return {b.right() - h, b.top() - h};
}
QRectF trRect(const DrawAttributeItem& e, const FindTabContext& ctx) {
    return square(trOrigin(e, ctx), handleSide(ctx));
}

QPointF blOrigin(const DrawAttributeItem& e, const FindTabContext& ctx) {
    const QRectF b = rotatedAabb(e);
    const double h = handleSide(ctx) / 2;
    return {b.left() - h, b.bottom() - h};
}
QRectF blRect(const DrawAttributeItem& e, const FindTabContext& ctx) {
    return square(blOrigin(e, ctx), handleSide(ctx));
}

QPointF brOrigin(const DrawAttributeItem& e, const FindTabContext& ctx) {
    const QRectF b = rotatedAabb(e);
    const double h = handleSide(ctx) / 2;
    return {b.right() - h, b.bottom() - h};
}
// The origin still allows for half of 20 pixels while the side is 30, so the square reaches 10
// pixels inwards from the corner and 20 outwards.
QRectF brRect(const DrawAttributeItem& e, const FindTabContext& ctx) {
    return square(brOrigin(e, ctx), handleSide(ctx) + 10.0 / ctx.scale());
}

bool isPointInside(const DrawAttributeItem& e, const FindTabContext& ctx, QPointF point,
                   TapDirectionType type) {
    switch (type) {
        case TapDirectionType::topLeft:
            return rectContains(tlRect(e, ctx), point);
        case TapDirectionType::topRight:
            return rectContains(trRect(e, ctx), point);
        case TapDirectionType::bottomLeft:
            return rectContains(blRect(e, ctx), point);
        case TapDirectionType::bottomRight:
            return rectContains(brRect(e, ctx), point);
        case TapDirectionType::inside:
        // Not a negated test: outSide, like inside, asks whether the point lies in the rotated
        // bounds.
        case TapDirectionType::outSide:
            break;
    }
    return rectContains(rotatedAabb(e), point);
}

// On a small element the handles overlap one another, and the first match in this order wins.
// Testing the body earlier would hide the part of each handle that lies within the bounds.
TapDirectionType findTapDirectionType(const DrawAttributeItem& e, QPointF point,
                                      const FindTabContext& ctx) {
    if (isPointInside(e, ctx, point, TapDirectionType::topLeft)) return TapDirectionType::topLeft;
    if (isPointInside(e, ctx, point, TapDirectionType::topRight)) return TapDirectionType::topRight;
    if (isRealPicture(e) && isPointInside(e, ctx, point, TapDirectionType::bottomLeft)) {
        return TapDirectionType::bottomLeft;
    }
    if (isPointInside(e, ctx, point, TapDirectionType::bottomRight)) {
        return TapDirectionType::bottomRight;
    }
    if (isPointInside(e, ctx, point, TapDirectionType::inside)) return TapDirectionType::inside;
    return TapDirectionType::outSide;
}

GestureSelection GestureSelection::fromItem(const DrawAttributeItem& item, QPointF point,
                                            const FindTabContext& ctx) {
    return {findTapDirectionType(item, point, ctx), item, point};
}

GestureSelection findGestureSelection(const CanvasState& state, QPointF point,
                                      const FindTabContext& ctx) {
    DrawList candidates;
    // Handles reach past the bounds, so those of selected elements are asked first and win even
    // over an element stacked above. A press on a selected element's body away from its handles
    // adds nothing here and goes to the second search.
    if (state.hasSelected()) {
        for (const auto& e : state.selectedList()) {
            if (isItemSelected(e, point, ctx)) candidates.append(e);
        }
    }
    if (candidates.isEmpty()) {
        for (const auto& e : state.showDrawList()) {
            if (rectContains(rotatedAabb(e), point)) candidates.append(e);
        }
    }
    if (auto picked = getFilteredItem(candidates)) {
        // The picked element has passed a handle or bounds test that fromItem repeats, so the part
        // is not outSide here.
        return GestureSelection::fromItem(*picked, point, ctx);
    }
    return {TapDirectionType::outSide, std::nullopt, point};
}

}  // namespace qm::model
