#pragma once
// Compatibility inspection of a raw template document and the stamps written into it.
// Pure functions of the JSON value and a policy: any value of an unexpected type is treated
// as absent, so no input makes them fail.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "compat/template_compat_types.h"
#include "foundation/json.h"

namespace qm::compat {

// Values that replace the policy's own for one inspection.
struct InspectOptions {
    std::optional<QString> readerCapabilityVersion;
    std::optional<QString> readerVersion;
    std::optional<QSet<QString>> supported;
};

namespace TemplateCompat {

// How well a reader of the given policy handles the document, before any upgrade.
TemplateCompatResult inspect(const Json& doc, const TemplateVersionPolicy& policy,
                             const InspectOptions& options = {});
// The same under defaultPolicy().
TemplateCompatResult inspect(const Json& doc);

TemplateCompatShape detectShape(const Json& doc);

// The ids of the feature catalogue, in catalogue order.
QStringList supportedFeatures();

// The mobile reader: capability 1.1.0, every feature, writer "label".
const TemplateVersionPolicy& defaultPolicy();

// The document with "version" set to the format version this program writes, then
// stamped by inject(). The document is taken by value so a caller can move it in.
Json prepareWrite(Json doc, const TemplateVersionPolicy& policy);
// The document with "minReaderVersion", "requiredFeatures" (sorted) and, when the policy
// names its writer, "writerApp". Reals that cannot be written (NaN, infinite) become the null
// the file will hold, before the inspection. Anything but an object comes back unchanged.
Json inject(Json doc, const TemplateVersionPolicy& policy);

}  // namespace TemplateCompat

}  // namespace qm::compat
