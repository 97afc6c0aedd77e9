/*
 * Reads typed values out of a JSON object and checks their ranges. The opt functions return
 * nothing for an absent key but throw JsonTypeError, naming the key, for a value of the wrong
 * type; the require functions throw for both. Lookups go through find(), which decides what counts
 * as absent. Range errors are DitherErrors that quote the bounds, and the last two functions turn
 * any double into an int without failing.
 */
#include "ribbonjet/dithers/config_reader.h"

#include <cmath>
#include <limits>
#include <string>

#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers::cfg {

using qm::JsonTypeError;

namespace {
// A key set to null counts as absent, and so does every key when obj is not an object. The pointer
// leads into obj and lives no longer than it.
const Json* find(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// Whole numbers print without decimals, 3.0 as "3" and 0.5 as "0.500000". The 1e15 bound keeps the
// cast well inside 64 bits.
std::string fmt(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e15) return std::to_string(std::int64_t(v));
    return std::to_string(v);
}
}  // namespace

std::optional<std::int64_t> optInt(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // Values from 2^63 up would turn negative in the signed result, so they are refused as not
        // being integers.
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            throw JsonTypeError(std::string(key), "an integer");
        }
        return std::int64_t(u);
    }
    // A number written with a fraction is refused even when whole: 3 passes, 3.0 does not.
    if (!v->is_number_integer()) throw JsonTypeError(std::string(key), "an integer");
    return v->get<std::int64_t>();
}

std::optional<double> optReal(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    // Stricter than optNumber: 1.0 passes but the integer 1 is refused.
    if (!v->is_number_float()) throw JsonTypeError(std::string(key), "a real number");
    const double d = v->get<double>();
    if (!std::isfinite(d)) throw JsonTypeError(std::string(key), "a finite number");
    return d;
}

std::optional<double> optNumber(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw JsonTypeError(std::string(key), "a number");
    // Integers are taken too, and beyond 2^53 may lose their last digits in the double.
    const double d = v->get<double>();
    if (!std::isfinite(d)) throw JsonTypeError(std::string(key), "a finite number");
    return d;
}

std::optional<bool> optBool(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw JsonTypeError(std::string(key), "a boolean");
    return v->get<bool>();
}

std::int64_t requireInt(const Json& obj, std::string_view key) {
    auto v = optInt(obj, key);
    // An absent key gives the same error as a value of the wrong type.
    if (!v) throw JsonTypeError(std::string(key), "an integer");
    return *v;
}

double requireReal(const Json& obj, std::string_view key) {
    auto v = optReal(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "a real number");
    return *v;
}

bool requireBool(const Json& obj, std::string_view key) {
    auto v = optBool(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "a boolean");
    return *v;
}

QString requireString(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v || !v->is_string()) throw JsonTypeError(std::string(key), "a text");
    return qm::json::toQString(v->get_ref<const std::string&>());
}

const Json& requireObject(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v || !v->is_object()) throw JsonTypeError(std::string(key), "an object");
    // A reference into obj, not a copy: obj must outlive its use.
    return *v;
}

std::vector<std::vector<std::int64_t>> requireIntRows(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v || !v->is_array()) throw JsonTypeError(std::string(key), "a list of integer lists");
    std::vector<std::vector<std::int64_t>> rows;
    rows.reserve(v->size());
    for (const Json& row : *v) {
        if (!row.is_array()) throw JsonTypeError(std::string(key), "a list of integer lists");
        std::vector<std::int64_t> values;
        values.reserve(row.size());
        for (const Json& x : row) {
            // Rows may be empty or differ in length, but one null or fractional element refuses
            // the whole list.
            if (!x.is_number_integer()) {
                throw JsonTypeError(std::string(key), "a list of integer lists");
            }
            if (x.is_number_unsigned() &&
                x.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                throw JsonTypeError(std::string(key), "a list of integer lists");
            }
            values.push_back(x.get<std::int64_t>());
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// Both bounds are included. They must themselves fit an int, since the result is narrowed without
// another check.
int intInRange(std::int64_t v, std::string_view key, std::int64_t lo, std::int64_t hi) {
    if (v < lo || v > hi) {
        throw DitherError("\"" + std::string(key) + "\" must be between " + std::to_string(lo) +
                          " and " + std::to_string(hi) + ", got " + std::to_string(v));
    }
    return int(v);
}

double realInRange(double v, std::string_view key, double lo, double hi) {
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(v >= lo && v <= hi)) {
        throw DitherError("\"" + std::string(key) + "\" must be between " + fmt(lo) + " and " +
                          fmt(hi) + ", got " + fmt(v));
    }
    return v;
}

int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    // Casting a double outside int's range is undefined, so such values, infinities included, stop
    // at the nearest limit. Others lose their fraction: 2.9 gives 2 and -2.9 gives -2.
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

int roundToInt(double v) {
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3; NaN passes through the rounding and
    // becomes 0.
    return truncToInt(std::round(v));
}

}  // namespace rj::dithers::cfg
