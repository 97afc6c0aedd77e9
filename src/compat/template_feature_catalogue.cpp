/*
 * Holds a constant table that pairs each feature id with tests that reveal it in an element object
 * or in the document root, and finds entries by id. The tests read raw JSON through a few small
 * helpers: nestedMap turns a missing or wrongly typed sub-object into null, and the others pass
 * that on as "no match". Nothing here changes after start-up, so calls need no particular order.
 */
#include "compat/template_feature_catalogue.h"

#include <array>
#include <cmath>

namespace qm::compat {

namespace {

// A value of the wrong type counts as absent throughout: nothing here throws.

const Json* nestedMap(const Json& obj, std::string_view key) {
    const Json& v = json::at(obj, key);
    return v.is_object() ? &v : nullptr;
}

// Unsigned values are compared as unsigned, so one above the signed 64-bit range cannot wrap round
// to a negative want. A real never matches, not even 1.0 for a wanted 1.
bool isInteger(const Json& v, std::int64_t want) {
    if (v.is_number_unsigned()) return want >= 0 && v.get<std::uint64_t>() == std::uint64_t(want);
    return v.is_number_integer() && v.get<std::int64_t>() == want;
}

bool nestedInt(const Json& obj, std::string_view map, std::string_view key, std::int64_t want) {
    const Json* m = nestedMap(obj, map);
    return m && isInteger(json::at(*m, key), want);
}

// Takes a null object so that callers can pass the result of nestedMap straight in. An empty text
// or empty object still counts as present.
bool presentNotNull(const Json* obj, std::string_view key) {
    return obj && !json::at(*obj, key).is_null();
}

// The view points into the string held by obj, so it is valid only while that document lives
// unchanged.
std::string_view nestedString(const Json& obj, std::string_view map, std::string_view key) {
    const Json* m = nestedMap(obj, map);
    if (!m) return {};
    const Json& v = json::at(*m, key);
    return v.is_string() ? std::string_view(v.get_ref<const std::string&>()) : std::string_view{};
}

// Fills matchesItem where no element test applies, so the pointer is non-null in every entry. The
// half-inch and fixed-length entries rely on matchesRoot instead; the rotationBaseBox and printBg
// entries have no working test at all.
bool neverMatchesItem(const Json&) {
    return false;
}

bool matchesScaledText(const Json& item) {
    return nestedInt(item, "textItem", "sizeCalcMode", 1);
}

bool matchesFontRef(const Json& item) {
    const Json* t = nestedMap(item, "textItem");
    return presentNotNull(t, "fontRef") || presentNotNull(t, "fontRefs");
}

bool matchesArcText(const Json& item) {
    return nestedInt(item, "textItem", "textOrientation", 3);
}

bool matchesExcelBinding(const Json& item) {
    return presentNotNull(nestedMap(item, "textItem"), "excelDataItem") ||
           presentNotNull(nestedMap(item, "codeItem"), "excelDataItem");
}

bool matchesPictureFilter(const Json& item) {
    const Json* p = nestedMap(item, "pictureItem");
    const Json* m = p ? nestedMap(*p, "imageModel") : nullptr;
    return presentNotNull(m, "ditherAlg") || presentNotNull(m, "afterDitherImage");
}

// The comparison is textual: "1,1,1,1" is no match, but the same values written with spaces would
// be.
bool matchesDashValues(const Json& item) {
    const std::string_view d = nestedString(item, "shapeItem", "dashValues");
    return !d.empty() && d != "1,1,1,1";
}

bool matchesRoundedCorner(const Json& item) {
    const Json* s = nestedMap(item, "shapeItem");
    if (!s) return false;
    const Json& v = json::at(*s, "roundedCorner");
    return v.is_number() && v.get<double>() > 0;
}

bool matchesTriangle(const Json& item) {
    return nestedInt(item, "shapeItem", "shapeType", 5);
}

// Matches whatever is not a multiple of 90: 450 and -90 leave 0, while 45 and 90.5 match. Integers
// use their own remainder to avoid rounding in a double. An angle stored as text does not match.
bool matchesFreeRotation(const Json& item) {
    const Json& a = json::at(item, "angle");
    if (a.is_number_unsigned()) return a.get<std::uint64_t>() % 90 != 0;
    if (a.is_number_integer()) return a.get<std::int64_t>() % 90 != 0;
    // A non-finite angle leaves a NaN remainder, which is not 0 either.
    if (a.is_number_float()) return !(std::fmod(a.get<double>(), 90.0) == 0);
    return false;
}

bool matchesHalfInch(const Json& doc) {
    return !json::at(doc, "halfCanvasItem").is_null();
}

bool matchesPaperFixedLength(const Json& doc) {
    return !json::at(doc, "paperFixedLengthItem").is_null();
}

using S = TemplateCompatSeverity;
using I = TemplateDataImpact;

// The severity column is not the final word: effectiveSeverity raises each lossy entry to block,
// so only rotationBaseBox and freeRotation stay warnings. Keep the array size in step with the
// rows, since a missing row would leave an entry with null pointers.
constexpr std::array<TemplateFeatureDef, 13> kCatalogue{{
    {"pattern.rotationBaseBox", S::warn, "1.1.0", neverMatchesItem, nullptr, I::none},
    {"text.layout.scaled", S::warn, "1.1.0", matchesScaledText, nullptr, I::lossy},
    {"text.fontRef", S::warn, "1.1.0", matchesFontRef, nullptr, I::lossy},
    {"text.orientation.arc", S::warn, "1.1.0", matchesArcText, nullptr, I::lossy},
    {"text.excelBinding", S::warn, "1.1.0", matchesExcelBinding, nullptr, I::lossy},
    {"picture.filter", S::warn, "1.1.0", matchesPictureFilter, nullptr, I::lossy},
    {"shape.dashValues", S::warn, "1.1.0", matchesDashValues, nullptr, I::lossy},
    {"shape.roundedCorner", S::warn, "1.1.0", matchesRoundedCorner, nullptr, I::lossy},
    {"shape.triangle", S::block, "1.1.0", matchesTriangle, nullptr, I::lossy},
    {"pattern.freeRotation", S::warn, "1.1.0", matchesFreeRotation, nullptr, I::none},
    {"canvas.printBg", S::warn, "1.1.0", neverMatchesItem, nullptr, I::lossy},
    {"canvas.halfInch", S::warn, "1.0.0", neverMatchesItem, matchesHalfInch, I::lossy},
    {"canvas.paperFixedLength", S::warn, "1.0.0", neverMatchesItem, matchesPaperFixedLength,
     I::lossy},
}};

}  // namespace

namespace TemplateFeatureCatalogue {

std::span<const TemplateFeatureDef> entries() {
    return kCatalogue;
}

const TemplateFeatureDef* find(const QString& id) {
    for (const auto& f : kCatalogue) {
        if (id == QLatin1String(f.id)) return &f;
    }
    return nullptr;
}

}  // namespace TemplateFeatureCatalogue

}  // namespace qm::compat
