#pragma once
// The fixed catalogue of template features a reader may lack, each with what reveals it.

#include <QString>
#include <QStringList>
#include <span>

#include "compat/template_compat_types.h"
#include "foundation/json.h"

namespace qm::compat {

struct TemplateFeatureDef {
    const char* id;
    TemplateCompatSeverity severity;
    const char* minReaderVersion;           // the oldest reader version that handles the feature
    bool (*matchesItem)(const Json& item);  // reveals the feature in one element object
    bool (*matchesRoot)(const Json& doc);   // reveals it in the document; may be null
    TemplateDataImpact impact;

    // A lossy feature is never a mere warning: a reader that drops it loses data on save.
    TemplateCompatSeverity effectiveSeverity() const {
        return impact == TemplateDataImpact::lossy ? TemplateCompatSeverity::block : severity;
    }
};

namespace TemplateFeatureCatalogue {
// The 13 entries in catalogue order.
std::span<const TemplateFeatureDef> entries();
// The entry of an id, or null for an id the catalogue does not know.
const TemplateFeatureDef* find(const QString& id);
}  // namespace TemplateFeatureCatalogue

}  // namespace qm::compat
