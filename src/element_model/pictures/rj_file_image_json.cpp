/*
 * Converts an image record to and from a JSON object, with the sizes carried as decimal text and
 * the picture as Base64.
 */
#include "element_model/pictures/rj_file_image_json.h"

#include <stdexcept>

#include "foundation/value_codecs.h"

namespace qm::model {

namespace {

// Blanks at the ends are dropped, then the whole text must be one base-10 int: " 480 " gives 480,
// while "480.0", an empty text or a number beyond int's range throws. Zero and negative sizes
// pass.
int pixelsFrom(const Json& j, const char* key) {
    const QString text = json::requireString(j, key);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok) throw FormatError(std::string("\"") + key + "\" is not a decimal integer");
    return value;
}

}  // namespace

Json RjFileImageJson::json(const rj::models::RjFileImage& image) {
    Json j = Json::object();
    // Room for every key: a growing object copies its members, the picture text included.
    j.get_ref<Json::object_t&>().reserve(4);
    j["imageData"] = Uint8listExt::toBase64Text(image.fileBytes);
    j["height"] = std::to_string(image.height);
    j["width"] = std::to_string(image.width);
    j["type"] = json::toStd(rj::models::RjFileImageTypeExt::value(image.type));
    return j;
}

rj::models::RjFileImage RjFileImageJson::fromJson(const Json& j) {
    rj::models::RjFileImage image;
    const Json& data = json::at(j, "imageData");
    if (!data.is_string()) throw JsonTypeError("imageData", "a text");
    // The string check above must come first: it rules out JSON null before the result is
    // dereferenced.
    image.fileBytes = *Uint8listExt::fromBase64JsonCallNull(data);
    image.height = pixelsFrom(j, "height");
    image.width = pixelsFrom(j, "width");
    const QString type = json::requireString(j, "type");
    try {
        image.type = rj::models::RjFileImageTypeExt::fromValue(type);
    } catch (const std::invalid_argument&) {
        throw FormatError("unknown image type: " + json::toStd(type));
    }
    return image;
}

}  // namespace qm::model
