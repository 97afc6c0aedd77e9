#pragma once
// What a pointer position on the canvas hits: which element, and whether one of its corner
// handles or its body. Handles have a fixed size on screen, so in millimetres they shrink
// as the user zooms in.

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "element_model/canvas/canvas_state.h"
#include "element_model/items/draw_attribute_item.h"

namespace qm::model {

// One editor tab for geometric queries; the zoom is read from the tab's state at each call.
struct FindTabContext {
    QPointer<QObject> context;
    QString labelTabID;
    QSizeF tlSize{20, 20};  // handle sizes in screen pixels
    QSizeF trSize{20, 20};
    QSizeF blSize{20, 20};
    QSizeF brSize{20, 20};

    double scale() const;
    QSizeF tlSizeDot() const { return tlSize / scale(); }
    QSizeF trSizeDot() const { return trSize / scale(); }
    QSizeF blSizeDot() const { return blSize / scale(); }
    QSizeF brSizeDot() const { return brSize / scale(); }
    QString toString() const;
};

// Screen pixels to millimetres at the tab's zoom.
QPointF toScale(QPointF offset, const FindTabContext& ctx);
QSizeF toScale(QSizeF size, const FindTabContext& ctx);
double toScale(int pixels, const FindTabContext& ctx);
QMarginsF scaleIn(const QMarginsF& insets, double zoom);
// The margin of the drawn selection frame: 2 screen pixels on every side.
QMarginsF edgeInsetsToScale(const FindTabContext& ctx);

enum class TapDirectionType { inside, topLeft, topRight, bottomLeft, bottomRight, outSide };
QString toString(TapDirectionType t);

struct GestureSelection {
    TapDirectionType tapDirectionType = TapDirectionType::outSide;
    std::optional<DrawAttributeItem> item;
    QPointF position;  // the tested point in millimetres

    static GestureSelection fromItem(const DrawAttributeItem& item, QPointF point,
                                     const FindTabContext& ctx);
    QString toString() const { return model::toString(tapDirectionType); }
};

// Handle areas around the element's rotated bounds. The first three are centred on their
// corner; the bottom-right one is 30 screen pixels square and reaches further out.
QPointF tlOrigin(const DrawAttributeItem& e, const FindTabContext& ctx);
QRectF tlRect(const DrawAttributeItem& e, const FindTabContext& ctx);
QPointF trOrigin(const DrawAttributeItem& e, const FindTabContext& ctx);
QRectF trRect(const DrawAttributeItem& e, const FindTabContext& ctx);
QPointF blOrigin(const DrawAttributeItem& e, const FindTabContext& ctx);
QRectF blRect(const DrawAttributeItem& e, const FindTabContext& ctx);
QPointF brOrigin(const DrawAttributeItem& e, const FindTabContext& ctx);
QRectF brRect(const DrawAttributeItem& e, const FindTabContext& ctx);

bool isPointInside(const DrawAttributeItem& e, const FindTabContext& ctx, QPointF point,
                   TapDirectionType type = TapDirectionType::inside);
// The part of one element the point hits; handles before the body.
TapDirectionType findTapDirectionType(const DrawAttributeItem& e, QPointF point,
                                      const FindTabContext& ctx);
// The hit test of the whole canvas at a point in millimetres.
GestureSelection findGestureSelection(const CanvasState& state, QPointF point,
                                      const FindTabContext& ctx);

}  // namespace qm::model
