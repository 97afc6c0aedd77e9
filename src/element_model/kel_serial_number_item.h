#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include "foundation/json.h"

namespace qm::model {

struct KELSerialNumberItem {
    Json raw = Json::object();

    static KELSerialNumberItem fromJson(const Json& j) { return KELSerialNumberItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELSerialNumberItem&) const = default;
};

}  // namespace qm::model
