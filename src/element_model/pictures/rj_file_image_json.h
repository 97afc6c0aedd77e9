#pragma once
// The stored form of the SDK's image record inside a picture element.

#include "foundation/json.h"
#include "ribbonjet/models/rj_file_image.h"

namespace qm::model::RjFileImageJson {

// {"imageData": Base64, "height": "480", "width": "640", "type": "png"}: sizes as decimal text.
Json json(const rj::models::RjFileImage& image);
// Every key is required: a missing or wrong-kind value is a JsonTypeError; bad Base64, bad
// digits or an unknown image kind a FormatError.
rj::models::RjFileImage fromJson(const Json& j);

}  // namespace qm::model::RjFileImageJson
