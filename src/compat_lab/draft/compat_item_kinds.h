#pragma once
// The element kinds the lab can place, their default members, and reading and writing inside
// template JSON by dotted paths ("size.width").

#include <QString>
#include <optional>

#include "foundation/json.h"

namespace qm::compat_lab {

struct CompatEditTypeInfo {
    int editType = 0;
    QString label;
    QString payloadKey;                                    // empty for the default kind
    std::optional<std::pair<double, double>> defaultSize;  // millimetres
    QString fixedSizeHint;
};

// The kinds the lab offers, in menu order.
const QList<CompatEditTypeInfo>& compatEditTypes();
// The table entry; a kind outside the table gets "<n> 未知类型" and "extraItem".
CompatEditTypeInfo compatEditTypeInfo(int editType);
Json compatNewItem(int editType, const QString& id);
Json compatDefaultPayload(int editType);
std::optional<QString> compatFixedSizeHint(int editType);
QString compatItemSummary(const Json& item);

// A whole number without decimals, else the shortest decimal ("50", "50.5").
QString compatNumberText(double value);

// Nothing (nullptr) when a step is not an object or a member is missing.
const Json* compatReadPath(const Json& value, const QString& path);
std::optional<double> compatReadNum(const Json& map, const QString& path);
QString compatReadString(const Json& map, const QString& path, const QString& fallback = {});
std::optional<bool> compatReadBool(const Json& map, const QString& path);
std::optional<std::int64_t> compatReadInt(const Json& map, const QString& path);
// Steps that are not objects are replaced by empty objects; no value removes the last key.
void compatWritePath(Json& map, const QString& path, const std::optional<Json>& value);

}  // namespace qm::compat_lab
