/*
 * Brings loosely typed template values to the types expected of them. forParse turns numbers in
 * descriptive root fields into texts, and texts or integers in sizes, origins and angles into
 * reals. Absent fields are not created, and values that cannot be converted stay untouched.
 */
#include "compat/template_compat_normalize.h"

#include <cmath>
#include <vector>

#include "foundation/number_text.h"

namespace qm::compat::TemplateCompatNormalize {

namespace {

void coerce(Json& obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = obj.find(key);
        if (it == obj.end()) continue;
        // A text such as "12.5" becomes the real 12.5 and "NaN" becomes null, while "abc" gives no
        // number and is kept.
        if (auto d = asDouble(*it)) *it = std::isfinite(*d) ? Json(*d) : Json(nullptr);
    }
}

void coerceNested(Json& obj, const char* key, std::initializer_list<const char*> keys) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_object()) coerce(*it, keys);
}

}  // namespace

std::optional<double> asDouble(const Json& value) {
    if (value.is_number_float()) return value.get<double>();
    // Unsigned values are tested first because is_number_integer accepts them too, and reading one
    // above the signed range as signed would change it. Integers beyond 2^53 may be rounded.
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    if (value.is_string()) {
        return NumberText::parseReal(value.get_ref<const std::string&>(),
                                     NumberText::Words::accept);
    }
    return std::nullopt;
}

Json forParse(Json doc) {
    if (!doc.is_object()) return doc;
    // Handles reals already in the document; texts that spell a non-finite number are dealt with
    // later by coerce.
    json::nullUnwritableReals(doc);
    for (const char* key : {"version", "minReaderVersion", "appVersion", "author", "description",
                            "systemVersion", "systemType", "locale"}) {
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (auto text = NumberText::jsonNumberText(*it)) *it = *text;
    }
    if (auto it = doc.find("canvasInfo"); it != doc.end() && it->is_object()) {
        coerceNested(*it, "size", {"width", "height"});
    }
    if (auto it = doc.find("drawInfo"); it != doc.end() && it->is_array()) {
        for (Json& item : *it) {
            if (!item.is_object()) continue;
            coerceNested(item, "size", {"width", "height"});
            coerceNested(item, "origin", {"x", "y"});
            coerce(item, {"angle"});
        }
    }
    return doc;
}

}  // namespace qm::compat::TemplateCompatNormalize
