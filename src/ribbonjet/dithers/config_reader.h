#pragma once
// Strict readers for algorithm configurations: integers and reals are kept apart (an integer
// key fails on 128.0, a real key on 15), and numbers that size buffers or loops are checked
// against their range before use, since stored settings come from templates of other users.

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/json.h"

namespace rj::dithers::cfg {

using qm::Json;

std::optional<std::int64_t> optInt(const Json& obj, std::string_view key);
std::optional<double> optReal(const Json& obj, std::string_view key);
// Any JSON number, integer or real.
std::optional<double> optNumber(const Json& obj, std::string_view key);
std::optional<bool> optBool(const Json& obj, std::string_view key);

std::int64_t requireInt(const Json& obj, std::string_view key);
double requireReal(const Json& obj, std::string_view key);
bool requireBool(const Json& obj, std::string_view key);
QString requireString(const Json& obj, std::string_view key);
const Json& requireObject(const Json& obj, std::string_view key);
// An array of arrays of integers.
std::vector<std::vector<std::int64_t>> requireIntRows(const Json& obj, std::string_view key);

// DitherError "\"key\" must be between lo and hi, got v" when v lies outside lo ... hi.
int intInRange(std::int64_t v, std::string_view key, std::int64_t lo, std::int64_t hi);
double realInRange(double v, std::string_view key, double lo, double hi);

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
int truncToInt(double v);
// Rounding half away from zero, saturating.
int roundToInt(double v);

}  // namespace rj::dithers::cfg
