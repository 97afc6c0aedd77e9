#pragma once
// One font the user has used or uploaded (a row of the font table).

#include <QString>
#include <cstdint>

#include "core/records/record_fields.h"
#include "foundation/json.h"

namespace qm::core {

struct FontNameItemData {
    std::int64_t id = 0;
    QString name;
    QString value;
    std::int64_t typeId = 0;
    QString fontPath;
    QString fontImage;
    QString updateTime;
    QString createTime;
    QString lUpdateTime;  // microseconds since the epoch in decimal, or ''
    std::int64_t userNum = 0;

    bool operator==(const FontNameItemData&) const = default;

    // The fields in column order.
    static const RecordTable<FontNameItemData>& table();

    // Every key required with its own kind.
    static FontNameItemData fromJson(const Json& j);
    Json toJson() const;
    // The cloud's font entry: "id", "name" and "typeId" required; a missing "lUpdateTime"
    // (or one that is not a text) is now.
    static FontNameItemData fromServerJson(const Json& j);
};

namespace FontPathExtension {
// The last path components are equal (case-sensitive).
bool isSameFontName(const QString& a, const QString& b);
}  // namespace FontPathExtension

}  // namespace qm::core
