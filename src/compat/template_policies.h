#pragma once
// This program as a template reader and writer, and the simulated older reader that the
// developer tools may put in its place outside release builds.

#include <QSet>
#include <QString>
#include <optional>

#include "compat/template_compat_types.h"

namespace qm::compat {

// The policy of every upgrade and every write: capability 1.1.0, the catalogue without
// free rotation, the half-inch canvas and fixed-length paper, writer "label_pc".
const TemplateVersionPolicy& pcTemplatePolicy();

// The policy documents are inspected with when read: the debug policy when one is set
// and this is not a release build, else pcTemplatePolicy().
TemplateVersionPolicy pcInspectPolicy();
// True exactly when pcInspectPolicy() gives the debug policy.
bool isDebugSimulatingUpgrade();
// Sets or clears the debug policy. Has no effect on reading in release builds.
void setDebugInspectPolicy(const std::optional<TemplateVersionPolicy>& policy);

// A simulated reader offered by the developer tools.
struct TemplateCompatReaderProfile {
    QString id;
    QString label;
    QString readerVersion;
    QString readerCapabilityVersion;
    QSet<QString> supported;
    QSet<qint64> knownEditTypes;
    bool operator==(const TemplateCompatReaderProfile&) const = default;

    TemplateVersionPolicy toPolicy() const;
};

}  // namespace qm::compat
