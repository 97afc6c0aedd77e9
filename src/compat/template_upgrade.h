#pragma once
// Moves documents older than format 1.1.0 to the 1.1.0 geometry of turned elements: before
// 1.1.0 the size and origin of an element turned by 90 or 270 degrees were the box it covers
// on the label; from 1.1.0 on they are its own unturned box about the same centre.

#include <QString>
#include <cstdint>
#include <optional>

#include "compat/template_compat_types.h"
#include "foundation/json.h"

namespace qm::compat {

struct TemplateUpgradeResult {
    Json document;  // the document given when nothing was migrated
};

namespace TemplateUpgrade {

// The document is taken by value so a caller can move it in; no input makes it fail.
TemplateUpgradeResult upgrade(Json doc, const TemplateVersionPolicy& policy);

// The migration of one element object (already a copy).
void migrateElement(Json& item);

// An integer stays; a real is cut toward zero; a text is trimmed and read as a decimal
// integer. Anything else, and what does not fit 64 bits, gives none.
std::optional<std::int64_t> asInt(const Json& value);
// A non-empty text stays; a number becomes its text form; anything else gives none.
std::optional<QString> asString(const Json& value);

}  // namespace TemplateUpgrade

}  // namespace qm::compat
