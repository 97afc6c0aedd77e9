#pragma once
// The picture of a canvas background, known by its address.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

#include "foundation/json.h"

namespace qm::model {

enum class ImageUrlFormat { png = 0, svg = 1 };

inline constexpr std::array<json::EnumCode<ImageUrlFormat>, 2> kImageUrlFormatCodes{{
    {ImageUrlFormat::png, 0},
    {ImageUrlFormat::svg, 1},
}};

struct ImageUrlModel {
    double width = 0;
    double height = 0;
    QString imagePath;
    ImageUrlFormat format = ImageUrlFormat::png;
    std::optional<QByteArray> imageBytes;  // the loaded picture; in memory only

    // The loaded bytes do not take part.
    bool operator==(const ImageUrlModel& o) const {
        return width == o.width && height == o.height && imagePath == o.imagePath &&
               format == o.format;
    }

    static ImageUrlModel fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace qm::model
