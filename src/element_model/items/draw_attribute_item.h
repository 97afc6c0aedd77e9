#pragma once
// One label element: identity, kind, box on the canvas, colour and flags, and the payloads
// that carry what it shows. An immutable value: edits build a changed copy.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "element_model/items/edit_type.h"
#include "element_model/items/kel_code_item.h"
#include "element_model/items/kel_date_item.h"
#include "element_model/items/kel_material_item.h"
#include "element_model/items/kel_picture_item.h"
#include "element_model/items/kel_serial_number_item.h"
#include "element_model/items/kel_shape_item.h"
#include "element_model/items/kel_text_item.h"
#include "foundation/json.h"
#include "foundation/value_codecs.h"

namespace qm::model {

class DrawAttributeItem {
public:
    QString id;
    EditType editType = EditType::text;
    bool isShow = true;
    bool selected = false;
    bool locked = false;
    ScaleMode scaleMode = ScaleMode::nonEqual;
    QSizeF size{0, 0};     // millimetres
    QPointF origin{0, 0};  // millimetres, top-left of the unrotated box
    double angle = 0;      // degrees, clockwise about the centre
    Color color = Color::transparent();
    bool reverseWrite = false;
    std::optional<KELTextItem> textItem;
    std::optional<KELCodeItem> codeItem;
    std::optional<KELDateItem> dateItem;
    std::optional<KELShapeItem> shapeItem;
    std::optional<KELPictureItem> pictureItem;
    std::optional<KELMaterialItem> materialItem;
    std::optional<KELSerialNumberItem> serialNumberItem;

    bool operator==(const DrawAttributeItem&) const = default;

    // Type failure (JsonTypeError) on a wrong-kind boolean, angle or payload.
    static DrawAttributeItem fromJson(const Json& j);
    // The 16 stored keys in their fixed order; isShow and selected are never written.
    Json toJson() const;

    // Fields to replace; an unnamed field keeps its value, so a payload cannot be cleared.
    struct Changes {
        std::optional<QString> id;
        std::optional<EditType> editType;
        std::optional<bool> isShow;
        std::optional<bool> selected;
        std::optional<bool> locked;
        std::optional<ScaleMode> scaleMode;
        std::optional<QSizeF> size;
        std::optional<QPointF> origin;
        std::optional<double> angle;
        std::optional<Color> color;
        std::optional<bool> reverseWrite;
        std::optional<KELTextItem> textItem;
        std::optional<KELCodeItem> codeItem;
        std::optional<KELDateItem> dateItem;
        std::optional<KELShapeItem> shapeItem;
        std::optional<KELPictureItem> pictureItem;
        std::optional<KELMaterialItem> materialItem;
        std::optional<KELSerialNumberItem> serialNumberItem;
    };
    DrawAttributeItem copyWith(const Changes& c) const;

    // The multi-select box: one per canvas state, hidden until something is selected.
    static DrawAttributeItem defMultipleBox();

    // Developer text for logs, one line per field.
    QString toDebugString() const;
};

// The id of an element read without one: current time in microseconds, never repeated.
QString stringIdFromJson(const Json& v);

}  // namespace qm::model
