#pragma once
// A date and time with the formats of its two shown parts.

#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/json.h"
#include "foundation/value_codecs.h"

namespace qm::model {

struct KELDateItem {
    DateTime ymdDateTime;  // the date part shown
    DateTime hmsDateTime;  // the time part shown
    bool isRealTime = false;
    bool showYmd = true;
    bool showHms = true;
    QString ymdFormat = QStringLiteral("yyyy/MM/dd");
    QString hmsFormat = QStringLiteral("HH:mm:ss");
    std::int64_t timeOffset = 0;  // seconds added to what is shown

    bool operator==(const KELDateItem&) const = default;

    // A missing or unreadable date-time is the time of reading, the same for both parts.
    static KELDateItem fromJson(const Json& j);
    Json toJson() const;

    struct Changes {
        std::optional<DateTime> ymdDateTime;
        std::optional<DateTime> hmsDateTime;
        std::optional<bool> isRealTime;
        std::optional<QString> ymdFormat;
        std::optional<QString> hmsFormat;
        std::optional<std::int64_t> timeOffset;
    };
    // showYmd and showHms are always kept.
    KELDateItem copyWith(const Changes& c) const;

    QString toDebugString() const;
};

}  // namespace qm::model
