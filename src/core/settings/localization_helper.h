#pragma once
// What the root view hands its application object about locales: the supported locales,
// the rule that picks the locale in use, and the right-to-left test.

#include <QList>
#include <optional>

#include "l10n/locale_lookup.h"

namespace qm::core::LocalizationHelper {

// The locales of the 24 languages, in menu order.
QList<l10n::LocaleCode> supportedLocales();

// The current language's locale when supported; else the requested one when supported;
// else the first supported locale of the requested language; else English.
l10n::LocaleCode localeResolution(const std::optional<l10n::LocaleCode>& requested,
                                  const QList<l10n::LocaleCode>& supported);

// Right to left when the text direction already is, or the locale's language is Arabic,
// Persian, Hebrew or Urdu.
bool isRTL(bool textDirectionIsRightToLeft, const std::optional<l10n::LocaleCode>& locale);

}  // namespace qm::core::LocalizationHelper
