#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include "foundation/json.h"

namespace qm::model {

struct KELDateItem {
    Json raw = Json::object();

    static KELDateItem fromJson(const Json& j) { return KELDateItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELDateItem&) const = default;
};

}  // namespace qm::model
