#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include "foundation/json.h"

namespace qm::model {

struct KELMaterialItem {
    Json raw = Json::object();

    static KELMaterialItem fromJson(const Json& j) { return KELMaterialItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELMaterialItem&) const = default;
};

}  // namespace qm::model
