#pragma once
// Checks a lab template before upload: errors block the upload, warnings (elements reaching
// past the paper) only inform. Messages come in the order found.

#include <QStringList>

#include "foundation/json.h"

namespace qm::compat_lab::TemplateValidator {

// root: nullptr when the text did not decode to an object.
QStringList errors(const Json* root);
QStringList warnings(const Json* root);

}  // namespace qm::compat_lab::TemplateValidator
