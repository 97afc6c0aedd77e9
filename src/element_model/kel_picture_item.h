#pragma once
// Placeholder payload: keeps the stored object as it is until the payload's own reader lands.

#include <QString>

#include "foundation/json.h"

namespace qm::model {

struct KELPictureItem {
    Json raw = Json::object();

    static KELPictureItem fromJson(const Json& j) { return KELPictureItem{j}; }
    Json toJson() const { return raw; }
    bool operator==(const KELPictureItem&) const = default;
    QString toDebugString() const { return QStringLiteral("KELPictureItem"); }
};

}  // namespace qm::model
