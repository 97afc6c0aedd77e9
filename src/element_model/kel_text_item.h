#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include "foundation/json.h"

namespace qm::model {

struct KELTextItem {
    Json raw = Json::object();

    static KELTextItem fromJson(const Json& j) { return KELTextItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELTextItem&) const = default;
};

}  // namespace qm::model
