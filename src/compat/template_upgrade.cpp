/*
 * Converts the boxes of turned elements in older documents and stamps the new format version.
 * upgrade decides from the version and writer whether to act, then passes each object in
 * "drawInfo" to migrateElement, which edits it in place. The stamp is what keeps a second run from
 * swapping the boxes again.
 */
#include "compat/template_upgrade.h"

#include <cmath>

#include "compat/template_compat_normalize.h"
#include "foundation/number_text.h"

namespace qm::compat::TemplateUpgrade {

namespace {

using TemplateCompatNormalize::asDouble;

// Dart-style remainder: the sign of the divisor, so angles land in [0, 360].
double positiveRemainder(double a, double m) {
    // fmod keeps the sign of a, so -90 gives -90 and becomes 270. A tiny negative remainder can
    // round up to m itself.
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

}  // namespace

std::optional<std::int64_t> asInt(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Checked before the signed branch, which also accepts unsigned values and would wrap this
        // one to a negative number.
        if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Only values inside the 64-bit range convert; NaN fails both tests.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) return NumberText::parseInteger(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<QString> asString(const Json& value) {
    if (auto number = NumberText::jsonNumberText(value)) return json::toQString(*number);
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
        return json::toQString(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

// Example: angle 90, size 40 × 20 at (10, 10) has its centre at (30, 20), so it becomes 20 × 40 at
// (20, 0).
void migrateElement(Json& item) {
    const std::optional<double> given = asDouble(json::at(item, "angle"));
    const double theta = given && std::isfinite(*given) ? *given : 0.0;
    double b = positiveRemainder(theta, 360.0);
    // Other angles drop to the quarter turn below: 100 becomes 90 and 350 becomes 270.
    if (std::fmod(b, 90.0) != 0) b = std::trunc(b / 90.0) * 90.0;

    if (b == 90.0 || b == 270.0) {
        auto sizeIt = item.find("size");
        auto originIt = item.find("origin");
        if (sizeIt == item.end() || originIt == item.end() || !sizeIt->is_object() ||
            !originIt->is_object()) {
            return;
        }
        const auto w = asDouble(json::at(*sizeIt, "width"));
        const auto h = asDouble(json::at(*sizeIt, "height"));
        const auto x = asDouble(json::at(*originIt, "x"));
        const auto y = asDouble(json::at(*originIt, "y"));
        // All four numbers are checked before the first write, so an element is never left half
        // converted.
        if (!w || !h || !x || !y) return;
        // Same centre, width and height swapped.
        *sizeIt = Json{{"width", *h}, {"height", *w}};
        *originIt = Json{{"x", (*x + *w / 2) - *h / 2}, {"y", (*y + *h / 2) - *w / 2}};
        item["angle"] = b;
        // Modes 1 and 2 trade places because width and height did; other values stay.
        if (auto it = item.find("scaleMode"); it != item.end()) {
            const auto s = asInt(*it);
            if (s == 1)
                *it = 2;
            else if (s == 2)
                *it = 1;
        }
        return;
    }
    // Written only when the value changes, so an integer 180 keeps its form while -180 becomes
    // 180.
    if (given && !(b == *given)) item["angle"] = b;
}

TemplateUpgradeResult upgrade(Json doc, const TemplateVersionPolicy&) {
    if (!doc.is_object()) return {std::move(doc)};
    const auto version = asString(json::at(doc, "version"));
    const auto writer = asString(json::at(doc, "writerApp"));
    if (!TemplateVersionPolicy::needsRotationMigration(version, writer)) return {std::move(doc)};
    if (auto it = doc.find("drawInfo"); it != doc.end() && it->is_array()) {
        for (Json& item : *it) {
            if (item.is_object()) migrateElement(item);
        }
    }
    doc["version"] = json::toStd(kTemplateFormatVersion);
    return {std::move(doc)};
}

}  // namespace qm::compat::TemplateUpgrade
