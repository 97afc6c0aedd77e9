#pragma once
// Converters the services share.

#include <vector>

#include "core/http/api_response.h"
#include "foundation/json.h"

namespace qm::services {

// A converter of calls whose data nobody reads.
inline core::Converter<core::NoData> noData() {
    return [](const Json&) { return core::NoData{}; };
}

// A list read element by element; anything but a list fails the call.
template <class T>
core::Converter<std::vector<T>> listOf(std::function<T(const Json&)> read) {
    return [read = std::move(read)](const Json& data) {
        if (!data.is_array()) throw JsonTypeError("data", "a list");
        std::vector<T> out;
        out.reserve(data.size());
        for (const Json& e : data) out.push_back(read(e));
        return out;
    };
}

// The ids joined by ",".
template <class Ids>
QString joinIds(const Ids& ids) {
    QStringList parts;
    for (const auto& id : ids) parts << QVariant::fromValue(id).toString();
    return parts.join(QLatin1Char(','));
}

}  // namespace qm::services
