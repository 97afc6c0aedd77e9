#pragma once
// Checks of the sign-in, registration, password-reset and feedback forms.

#include <QString>

namespace qm::widgets::DataValidCheck {

// An address whose local part and domain labels begin and end with a letter or digit,
// ending in a top-level label of at least two letters; white space around it is ignored.
bool isEmail(const QString& text);
// Not empty once white space around it is removed.
bool isNotEmpty(const QString& text);

}  // namespace qm::widgets::DataValidCheck
