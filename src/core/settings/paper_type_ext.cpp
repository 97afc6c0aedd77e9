/*
 * Maps each paper type to an English text, which also serves as the key for its translation.
 */
#include "core/settings/paper_type_ext.h"

#include "l10n/translate_keys.h"

namespace qm::core::PaperTypeExt {

QString sourceText(rj::models::PaperType type) {
    using rj::models::PaperType;
    switch (type) {
        case PaperType::gap:
            return QStringLiteral("Gap");
        case PaperType::noGap:
            return QStringLiteral("Continuous");
        case PaperType::blackMark:
            return QStringLiteral("Black Mark");
        case PaperType::tattoo:
            return QStringLiteral("Tattoo");
    }
    // Reached only by a value outside the four enumerators; showText() then translates an empty
    // text.
    return {};
}

QString showText(rj::models::PaperType type) {
    return l10n::translate(sourceText(type));
}

}  // namespace qm::core::PaperTypeExt
