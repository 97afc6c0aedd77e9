#pragma once
// The cloud's description of a template: the same fields as a template row, as JSON.

#include "core/records/pattern_data.h"
#include "foundation/json.h"

namespace qm::core::PatternDataJsonExt {

// JsonTypeError when "shapeType" is not an integer, "type" is present but not an integer, a
// text key holds anything but text or null, or a size is not a number. The local id and local
// paths are never read from the cloud: they stay empty.
PatternData fromServerJson(const Json& j);
// All seventeen keys; the background bytes are not part of the record.
Json toServerJson(const PatternData& row);

}  // namespace qm::core::PatternDataJsonExt
