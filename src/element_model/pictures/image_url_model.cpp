/*
 * Reads and writes the background picture's size, path and format as JSON.
 */
#include "element_model/pictures/image_url_model.h"

namespace qm::model {

ImageUrlModel ImageUrlModel::fromJson(const Json& j) {
    ImageUrlModel m;
    m.width = json::readReal(j, "width", 0);
    m.height = json::readReal(j, "height", 0);
    m.imagePath = json::readString(j, "imagePath", QString());
    // The format is stored as a number, 0 for png and 1 for svg.
    m.format = json::readEnum<ImageUrlFormat>(j, "format", kImageUrlFormatCodes,
                                              ImageUrlFormat::png, ImageUrlFormat::png);
    return m;
}

// imageBytes is not written, so a model read back has no picture until one is loaded.
Json ImageUrlModel::toJson() const {
    Json j = Json::object();
    j["width"] = json::real(width);
    j["height"] = json::real(height);
    j["imagePath"] = json::toStd(imagePath);
    j["format"] = json::enumCode<ImageUrlFormat>(format, kImageUrlFormatCodes);
    return j;
}

}  // namespace qm::model
