#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include "foundation/json.h"

namespace qm::model {

struct KELCodeItem {
    Json raw = Json::object();

    static KELCodeItem fromJson(const Json& j) { return KELCodeItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELCodeItem&) const = default;
};

}  // namespace qm::model
