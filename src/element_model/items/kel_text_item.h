#pragma once
// The payload of everything that shows characters: text elements and the readable text of
// codes, dates and serial numbers.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "element_model/items/excel_data_item.h"
#include "element_model/items/field_update.h"
#include "element_model/items/kel_font_ref.h"
#include "element_model/items/text_style.h"
#include "foundation/json.h"
#include "foundation/value_codecs.h"

namespace qm::model {

enum class TextCalcMode { legacy = 0, scaled = 1 };

inline constexpr std::array<json::EnumCode<TextCalcMode>, 2> kTextCalcModeCodes{{
    {TextCalcMode::legacy, 0},
    {TextCalcMode::scaled, 1},
}};

enum class TextOrientation { horizontal = 0, horizontalRotated = 1, vertical = 2, arc = 3 };

inline constexpr std::array<json::EnumCode<TextOrientation>, 4> kTextOrientationCodes{{
    {TextOrientation::horizontal, 0},
    {TextOrientation::horizontalRotated, 1},
    {TextOrientation::vertical, 2},
    {TextOrientation::arc, 3},
}};

struct KELTextItem {
    QString content;
    Alignment alignment = Alignment::center();
    TextStyle textStyle = TextStyle::defaultStyle();
    std::optional<QStringList> fontPaths;  // font file names or download addresses
    std::optional<KelFontRef> fontRef;
    double leading = 0;
    double lineHeight = 0;
    bool singleCharPerLine = false;
    TextCalcMode sizeCalcMode = TextCalcMode::legacy;
    TextOrientation textOrientation = TextOrientation::horizontal;
    double arcDegree = 0;
    std::optional<ExcelDataItem> excelDataItem;

    bool operator==(const KELTextItem&) const = default;

    static KELTextItem fromJson(const Json& j);
    // The stored keys in their fixed order, then the font normalisation: a legacy payload
    // whose only font path is an address is stored with a cloud reference made from it.
    Json toJson() const;

    struct Changes {
        std::optional<QString> content;
        std::optional<Alignment> alignment;
        std::optional<TextStyle> textStyle;
        std::optional<FieldUpdate<QStringList>> fontPaths;
        std::optional<FieldUpdate<KelFontRef>> fontRef;
        std::optional<double> lineHeight;
        std::optional<TextCalcMode> sizeCalcMode;
    };
    // leading, singleCharPerLine, textOrientation, arcDegree and excelDataItem are always
    // kept: the editors never change them through a copy.
    KELTextItem copyWith(const Changes& c) const;

    QString toDebugString() const;
};

// The non-empty texts of a stored font path list; none when nothing is left.
std::optional<QStringList> fontPathsFromJson(const Json& v);

}  // namespace qm::model
