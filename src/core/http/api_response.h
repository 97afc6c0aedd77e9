#pragma once
// The envelope every cloud answer arrives in: {"code", "msg", "version", "data"}.

#include <QString>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "foundation/json.h"

namespace qm::core {

// The data type of calls whose answer data nobody reads.
using NoData = std::monostate;

// Turns the envelope's raw "data" into the caller's type.
template <class T>
using Converter = std::function<T(const Json&)>;

template <class T>
concept JsonWritable = requires(const T& t) {
    { t.toJson() } -> std::convertible_to<Json>;
};

template <class T>
struct ApiResponse {
    bool success = false;
    std::int64_t code = -1;
    std::optional<QString> msg;
    std::optional<QString> version;
    std::optional<T> data;

    // Reads the envelope; a wrongly typed "code", "msg" or "version" throws JsonTypeError,
    // and whatever the converter throws passes through.
    static ApiResponse fromJson(const Json& obj, const Converter<T>& convert = {}) {
        ApiResponse r;
        r.code = json::readOptInt(obj, "code").value_or(-1);
        r.success = r.code == 200;
        r.msg = json::readOptString(obj, "msg");
        r.version = json::readOptString(obj, "version");
        const Json& raw = json::at(obj, "data");
        if constexpr (!std::is_same_v<T, NoData>) {
            if (!json::isAbsent(raw)) {
                if (convert) {
                    r.data = convert(raw);
                } else if constexpr (std::is_same_v<T, Json>) {
                    r.data = raw;
                }
            }
        }
        return r;
    }

    static ApiResponse ok(std::optional<T> data, std::int64_t code = 200) {
        ApiResponse r;
        r.success = true;
        r.code = code;
        r.msg = QStringLiteral("Success");
        r.data = std::move(data);
        return r;
    }

    // A failed envelope carrying another answer's code, msg and version and no data.
    template <class U>
    static ApiResponse failedFrom(const ApiResponse<U>& other) {
        ApiResponse r;
        r.success = false;
        r.code = other.code;
        r.msg = other.msg;
        r.version = other.version;
        return r;
    }

    Json toJson() const {
        Json j = Json::object();
        j["code"] = code;
        j["msg"] = msg ? json::str(*msg) : Json();
        j["version"] = version ? json::str(*version) : Json();
        j["data"] = dataJson();
        return j;
    }

    QString toString() const {
        return QStringLiteral("ApiResponse(success: %1, code: %2, msg: %3, data: %4)")
            .arg(success ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(code)
            .arg(msg.value_or(QStringLiteral("null")), QString::fromUtf8(json::dump(dataJson())));
    }

private:
    Json dataJson() const {
        if (!data) return Json();
        if constexpr (std::is_same_v<T, Json>) {
            return *data;
        } else if constexpr (JsonWritable<T>) {
            return data->toJson();
        } else {
            return Json();
        }
    }
};

}  // namespace qm::core
