#pragma once
// Coerces the values of a template document that often arrive with the wrong JSON type
// (numbers as texts, texts as numbers) before the document reader sees them.

#include <optional>

#include "foundation/json.h"

namespace qm::compat::TemplateCompatNormalize {

// The normalised document; taken by value so a caller can move it in. Never fails: what
// cannot be coerced is left for the document reader to reject. A real the writer cannot hold
// (NaN, infinite, or a text of one in a number field) becomes null, as a saved file holds it.
Json forParse(Json doc);

// A real stays; an integer becomes the real of the same value; a text is trimmed and read
// as a decimal real ("NaN" and "Infinity" included). Anything else gives none.
std::optional<double> asDouble(const Json& value);

}  // namespace qm::compat::TemplateCompatNormalize
