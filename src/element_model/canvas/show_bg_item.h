#pragma once
// A label background chosen in the editor (a colour or a picture), kept with label sizes and
// templates.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "element_model/items/background_type.h"
#include "element_model/pictures/image_url_model.h"
#include "foundation/json.h"

namespace qm::model {

struct ShowBgItem {
    std::optional<QString> colorHex;
    BackgroundType type = BackgroundType::color;
    std::int64_t id = 0;
    QString title;
    QString thumbnail;  // address of its small picture
    std::optional<ImageUrlModel> labelBackgroundImage;

    bool operator==(const ShowBgItem&) const = default;

    // "id" (a number), "title" and "thumbnail" are required; an unknown "type" is a colour.
    static ShowBgItem fromJson(const Json& j);
    Json toJson() const;
};

// The database column form: the item's JSON text, or none.
namespace ShowBgItemConverter {
std::optional<QByteArray> toSql(const std::optional<ShowBgItem>& item);
// None for none or the empty text; FormatError or JsonTypeError when the text is not an
// item's JSON object.
std::optional<ShowBgItem> fromSql(const std::optional<QByteArray>& text);
}  // namespace ShowBgItemConverter

}  // namespace qm::model
