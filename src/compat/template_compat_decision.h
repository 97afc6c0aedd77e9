#pragma once
// What may be done with a template this reader cannot fully handle: the gate decision
// from an inspection result, and the enforcement from where the template came from.

#include <QString>
#include <optional>

#include "compat/template_compat_types.h"

namespace qm::compat {

enum class TemplateCompatEnforcement { strict = 0, compatible = 1 };
enum class TemplateCompatGateDecision { open = 0, openReadOnly = 1, prompt = 2, unsupported = 3 };
// own covers the user's own templates and every other way of opening.
enum class TemplateOpenSource { own = 0, sharedLibrary = 1, sharedToken = 2 };
enum class SharedTemplateOpenMode { compatible = 0, followGate = 1 };
enum class TemplateCompatOpenDecision { open = 0, openReadOnly = 1, cancel = 2, update = 3 };
enum class TemplateCompatUpdateAvailability { available = 0, none = 1, unknown = 2 };

QString toString(TemplateCompatEnforcement v);
QString toString(TemplateCompatGateDecision v);
QString toString(TemplateOpenSource v);
QString toString(SharedTemplateOpenMode v);
QString toString(TemplateCompatOpenDecision v);
QString toString(TemplateCompatUpdateAvailability v);

namespace TemplateCompatDecision {
TemplateCompatGateDecision resolve(const TemplateCompatResult& result,
                                   TemplateCompatEnforcement enforcement);
}  // namespace TemplateCompatDecision

struct TemplateOpenPolicy {
    TemplateOpenSource source = TemplateOpenSource::own;
    SharedTemplateOpenMode sharedMode = SharedTemplateOpenMode::compatible;
    bool operator==(const TemplateOpenPolicy&) const = default;

    bool isShared() const;
    bool bypassSharedGate() const;
    // Own templates are always judged strictly; shared ones leniently unless followGate.
    TemplateCompatEnforcement enforcement() const;
};

namespace SharedTemplateOpenModeText {
// Trimmed, case-insensitive mode name; none for the empty text or an unknown name.
std::optional<SharedTemplateOpenMode> tryParse(const QString& text);
}  // namespace SharedTemplateOpenModeText

// The mode of a configured text: empty gives compatible, an unknown name followGate.
SharedTemplateOpenMode sharedTemplateOpenModeFrom(const QString& configured);
// The mode this build was configured with (compatible in the standard build).
SharedTemplateOpenMode resolveSharedTemplateOpenMode();

}  // namespace qm::compat
