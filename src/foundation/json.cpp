#include "foundation/json.h"

#include <string>

#include "foundation/number_text.h"

namespace qm {

JsonTypeError::JsonTypeError(std::string key, std::string expected)
    : std::runtime_error("\"" + key + "\" is not " + expected),
      key_(std::move(key)),
      expected_(std::move(expected)) {}

namespace json {

namespace {
const Json& nullJson() {
    static const Json n;
    return n;
}
}  // namespace

QString toQString(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::optional<double> parseDecimal(std::string_view text) {
    return NumberText::parseReal(text, NumberText::Words::reject);
}

const Json& at(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullJson();
    auto it = obj.find(key);
    return it == obj.end() ? nullJson() : *it;
}

bool readBool(const Json& obj, std::string_view key, bool def) {
    return readOptBool(obj, key).value_or(def);
}

std::optional<bool> readOptBool(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_boolean()) throw JsonTypeError(std::string(key), "a boolean");
    return v.get<bool>();
}

std::optional<double> readOptReal(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) throw JsonTypeError(std::string(key), "a number");
    return v.get<double>();
}

double readReal(const Json& obj, std::string_view key, double def) {
    return readOptReal(obj, key).value_or(def);
}

std::optional<std::int64_t> readOptInt(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!(d > -9.2e18 && d < 9.2e18)) throw JsonTypeError(std::string(key), "an integer");
        return static_cast<std::int64_t>(d);  // truncated toward zero
    }
    throw JsonTypeError(std::string(key), "an integer");
}

std::int64_t readInt(const Json& obj, std::string_view key, std::int64_t def) {
    return readOptInt(obj, key).value_or(def);
}

std::optional<QString> readOptString(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw JsonTypeError(std::string(key), "a text");
    return toQString(v.get_ref<const std::string&>());
}

QString readString(const Json& obj, std::string_view key, const QString& def) {
    return readOptString(obj, key).value_or(def);
}

const Json* readObject(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return nullptr;
    if (!v.is_object()) throw JsonTypeError(std::string(key), "an object");
    return &v;
}

const Json* readArray(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return nullptr;
    if (!v.is_array()) throw JsonTypeError(std::string(key), "a list");
    return &v;
}

QString requireString(const Json& obj, std::string_view key) {
    auto v = readOptString(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "a text");
    return *v;
}

double requireReal(const Json& obj, std::string_view key) {
    auto v = readOptReal(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "a number");
    return *v;
}

std::int64_t requireInt(const Json& obj, std::string_view key) {
    auto v = readOptInt(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "an integer");
    return *v;
}

Json parse(const QByteArray& utf8) {
    Json j = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (j.is_discarded()) throw FormatError("not valid JSON");
    return j;
}

QByteArray dump(const Json& v) {
    const std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace json
}  // namespace qm
