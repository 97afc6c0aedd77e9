#pragma once
// A counter with prefix and suffix; also nested in code payloads.

#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/json.h"

namespace qm::model {

struct KELSerialNumberItem {
    QString prefixStr;
    QString suffixStr;
    QString startNumber = QStringLiteral("00001");  // its length is the zero-padded width
    std::int64_t interval = 1;
    std::int64_t page = 0;  // the page or copy shown now; never stored

    bool operator==(const KELSerialNumberItem&) const = default;

    static KELSerialNumberItem fromJson(const Json& j);
    // Four keys; "page" is left out, so a stored payload reads back at page 0.
    Json toJson() const;

    struct Changes {
        std::optional<QString> prefixStr;
        std::optional<QString> suffixStr;
        std::optional<QString> startNumber;
        std::optional<std::int64_t> interval;
        std::optional<std::int64_t> page;
    };
    KELSerialNumberItem copyWith(const Changes& c) const;

    QString toDebugString() const;
};

}  // namespace qm::model
