#pragma once
// The paper type's name in the printer settings dialog, in the interface language.

#include <QString>

#include "ribbonjet/models/paper_type.h"

namespace qm::core::PaperTypeExt {

// The English source text ("Gap", "Continuous", "Black Mark", "Tattoo").
QString sourceText(rj::models::PaperType type);
QString showText(rj::models::PaperType type);

}  // namespace qm::core::PaperTypeExt
