#pragma once
// A clip-art or border picture from the cloud catalogue.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "foundation/json.h"

namespace qm::model {

enum class KELMaterialFormat { png = 0, svg = 1 };

inline constexpr std::array<json::EnumCode<KELMaterialFormat>, 2> kKELMaterialFormatCodes{{
    {KELMaterialFormat::png, 0},
    {KELMaterialFormat::svg, 1},
}};

struct KELMaterialItem {
    std::int64_t id = 0;  // in the catalogue
    QString name;
    QString imagePath;        // the picture's address
    std::int64_t typeId = 0;  // the catalogue category
    double width = 0;
    double height = 0;
    KELMaterialFormat format = KELMaterialFormat::svg;
    // The loaded picture; in memory only.
    std::optional<QByteArray> svgOriginalBytes;

    // The catalogue fields only: format and loaded bytes do not take part.
    bool operator==(const KELMaterialItem& o) const;

    // imagePath and typeId are required.
    static KELMaterialItem fromJson(const Json& j);
    Json toJson() const;
    // The text form the user database stores.
    QByteArray toJsonStr() const;
    // FormatError when the text is not JSON or not an object; JsonTypeError as fromJson.
    static KELMaterialItem fromJsonStr(const QByteArray& text);

    struct Changes {
        std::optional<QByteArray> svgOriginalBytes;
    };
    KELMaterialItem copyWith(const Changes& c) const;

    QString toDebugString() const;
};

}  // namespace qm::model
