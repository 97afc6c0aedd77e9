#pragma once
// The one JSON type of the program: keeps key order, keeps 40 apart from 40.0 and writes
// reals with their fraction. Helpers here implement the record reading rules every
// generated reader follows.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace qm {

using Json = nlohmann::ordered_json;

// A value of the wrong kind inside a stored record. Fails the whole record read.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(std::string key, std::string expected);
    const std::string& key() const { return key_; }
    const std::string& expected() const { return expected_; }

private:
    std::string key_;
    std::string expected_;
};

// Input that is not the format it claims to be (bad Base64, bad UTF-8, not JSON).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

// The deepest nesting of lists and objects a reader accepts; deeper text is a FormatError.
// Documents and cloud answers nest under a dozen levels. Copying and comparing a tree recurse
// once a level; this bound keeps them, and any other walk over outside data, far inside any
// thread's stack.
inline constexpr int kMaxDepth = 256;

inline bool isInteger(const Json& v) {
    return v.is_number_integer();
}
// An integer value that fits 64 signed bits; none for reals, other kinds and unsigned values
// past the range (which the library would wrap round to negative numbers).
std::optional<std::int64_t> int64Of(const Json& v);
inline bool isReal(const Json& v) {
    return v.is_number_float();
}
inline bool isAbsent(const Json& v) {
    return v.is_null() || v.is_discarded();
}

QString toQString(const std::string& s);
std::string toStd(const QString& s);
inline Json str(const QString& s) {
    return Json(toStd(s));
}
// An optional field as the records write it: its value, or null when it has none.
inline Json orNull(const std::optional<QString>& s) {
    return s ? str(*s) : Json();
}
inline Json orNull(const std::optional<std::int64_t>& v) {
    return v ? Json(*v) : Json();
}
// Writes a real so that it is always a JSON real (40 becomes 40.0).
inline Json real(double d) {
    return Json(static_cast<double>(d));
}

// A decimal real in text form: surrounding blanks and an exponent allowed.
std::optional<double> parseDecimal(std::string_view text);

// The value stored under key, or null when the object lacks it (or is not an object).
const Json& at(const Json& obj, std::string_view key);

// Record reading rules: missing or null gives the default; the wrong kind throws.
bool readBool(const Json& obj, std::string_view key, bool def);
double readReal(const Json& obj, std::string_view key, double def);
std::int64_t readInt(const Json& obj, std::string_view key, std::int64_t def);
QString readString(const Json& obj, std::string_view key, const QString& def);
std::optional<QString> readOptString(const Json& obj, std::string_view key);
std::optional<double> readOptReal(const Json& obj, std::string_view key);
std::optional<std::int64_t> readOptInt(const Json& obj, std::string_view key);
std::optional<bool> readOptBool(const Json& obj, std::string_view key);
// A nested record: nullptr for missing or null, a type failure for a non-object.
const Json* readObject(const Json& obj, std::string_view key);
// A list: nullptr for missing or null, a type failure for a non-list.
const Json* readArray(const Json& obj, std::string_view key);

// Required field: missing, null or wrong kind is a type failure.
QString requireString(const Json& obj, std::string_view key);
double requireReal(const Json& obj, std::string_view key);
std::int64_t requireInt(const Json& obj, std::string_view key);

template <class E>
struct EnumCode {
    E value;
    std::int64_t code;
};

// Enum code lookup: compared by numeric equality (2.0 equals 2) in declaration order;
// null or missing gives def, anything that matches no code gives unknown. Never throws.
template <class E>
E enumFromValue(const Json& v, std::span<const EnumCode<E>> table, E def, E unknown) {
    if (isAbsent(v)) return def;
    if (!v.is_number()) return unknown;
    const double d = v.get<double>();
    for (const auto& e : table) {
        if (static_cast<double>(e.code) == d) return e.value;
    }
    return unknown;
}

template <class E>
E readEnum(const Json& obj, std::string_view key, std::span<const EnumCode<E>> table, E def,
           E unknown) {
    return enumFromValue(at(obj, key), table, def, unknown);
}

template <class E>
std::int64_t enumCode(E value, std::span<const EnumCode<E>> table, std::int64_t fallback = 0) {
    for (const auto& e : table) {
        if (e.value == value) return e.code;
    }
    return fallback;
}

// Turns every NaN or infinite real into the null the writer puts for it, so a document can be
// made what its file will hold (no recursion).
void nullUnwritableReals(Json& doc);

// Parses JSON text; a FormatError when it does not parse or nests deeper than kMaxDepth.
Json parse(const QByteArray& utf8);

// Bounds on what one text may make, for readers of large outside documents.
struct ParseLimits {
    std::size_t maxValues = 0;  // values of every kind, lists and objects included; 0: none
    std::size_t maxItems = 0;   // entries of one list, or keys of one object; 0: none
};

// Text past a ParseLimits bound. The reading stops where the bound is passed, so what was
// read up to there is all the time and memory it costs.
class LimitError : public FormatError {
public:
    enum class Kind { values, items };
    LimitError(Kind kind, std::size_t limit);
    Kind kind() const { return kind_; }
    std::size_t limit() const { return limit_; }

private:
    Kind kind_;
    std::size_t limit_;
};

// As parse, and a LimitError past the limits.
Json parse(const QByteArray& utf8, const ParseLimits& limits);
// Compact UTF-8 text of a JSON value.
QByteArray dump(const Json& v);

}  // namespace json
}  // namespace qm
