#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include "foundation/json.h"

namespace qm::model {

struct KELShapeItem {
    Json raw = Json::object();

    static KELShapeItem fromJson(const Json& j) { return KELShapeItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELShapeItem&) const = default;
};

}  // namespace qm::model
