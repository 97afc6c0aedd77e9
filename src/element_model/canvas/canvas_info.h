#pragma once
// The canvas a label is drawn on: its stored information in a template and the geometry views
// and size lists pass around.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

#include "element_model/canvas/canvas_shape.h"
#include "element_model/canvas/show_bg_item.h"
#include "element_model/items/background_type.h"
#include "element_model/pictures/image_url_model.h"
#include "foundation/json.h"
#include "foundation/value_codecs.h"

namespace qm::model {

enum class CanvasQuarterTurns { top, right, bottom, left };

inline constexpr std::array<json::EnumCode<CanvasQuarterTurns>, 4> kCanvasQuarterTurnsCodes{{
    {CanvasQuarterTurns::top, 0},
    {CanvasQuarterTurns::right, 1},
    {CanvasQuarterTurns::bottom, 2},
    {CanvasQuarterTurns::left, 3},
}};

struct CanvasBackground {
    std::optional<QString> colorHex;
    BackgroundType type = BackgroundType::color;
    std::optional<ImageUrlModel> imageUrlModel;
    std::optional<QByteArray> bytes;

    // The bytes do not take part.
    bool operator==(const CanvasBackground& o) const {
        return colorHex == o.colorHex && type == o.type && imageUrlModel == o.imageUrlModel;
    }

    // None when colorHex is absent or does not parse.
    std::optional<Color> color() const;
    bool isImage() const { return type == BackgroundType::image; }
    // Whether it shows anything at all.
    bool isRealBg() const;

    Json toJson() const;
    QString toString() const;
};

struct CanvasBaseGeometry {
    double width = 0;
    double height = 0;
    CanvasShape shapeType = CanvasShape::rectangle;
    CanvasQuarterTurns quarterTurns = CanvasQuarterTurns::top;

    bool operator==(const CanvasBaseGeometry&) const = default;

    bool isRectangle() const { return shapeType == CanvasShape::rectangle; }
    bool isCircle() const { return shapeType == CanvasShape::circle; }
};

struct CanvasGeometry : CanvasBaseGeometry {
    std::optional<CanvasBackground> background;

    bool operator==(const CanvasGeometry&) const = default;

    static CanvasGeometry rectangle(const QSizeF& size);
    // The same size and shape with the given background, or the current one when none is given.
    CanvasGeometry copy(const std::optional<CanvasBackground>& bg = std::nullopt) const;
    // Size and shape only.
    bool isSame(const CanvasGeometry& o) const;
    bool isRealBg() const { return background && background->isRealBg(); }

    Json toJson() const;
    QString toString() const;
};

namespace CanvasGeometryListExt {
bool containsGeometry(const QList<CanvasGeometry>& list, const CanvasGeometry& g);
}

// The canvas part of a template document.
struct PatternCanvasInfoModel {
    QSizeF size{0, 0};  // millimetres
    CanvasShape shapeType = CanvasShape::rectangle;
    std::optional<QByteArray> bgImageDate;  // encoded background picture
    bool isPrintBgImage = false;
    std::optional<ShowBgItem> bgItem;

    // The background picture is compared by content, so a reopened document is not "changed";
    // bgItem does not take part.
    bool operator==(const PatternCanvasInfoModel& o) const;

    // FormatError on bad Base64, JsonTypeError on wrong kinds.
    static PatternCanvasInfoModel fromJson(const Json& j);
    Json toJson() const;
    QString toString() const;
};

}  // namespace qm::model
