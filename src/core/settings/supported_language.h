#pragma once
// The 24 languages of the user interface, in the order of the language menu.

#include <QString>
#include <array>
#include <optional>

#include "l10n/app_localizations.h"
#include "l10n/locale_lookup.h"

namespace qm::core {

enum class SupportedLanguage {
    chinese,
    traditionalChinese,
    english,
    thai,
    vietnamese,
    spanish,
    german,
    arabic,
    korean,
    danish,
    japanese,
    french,
    russian,
    italian,
    czech,
    dutch,
    swedish,
    greek,
    hungarian,
    polish,
    portuguesePortugal,
    indonesian,
    malay,
    hebrew,
};

inline constexpr int kSupportedLanguageCount = 24;

// All entries in declaration order.
const std::array<SupportedLanguage, kSupportedLanguageCount>& supportedLanguages();

// Saved under "CurrentLanguageCode": "zh", "zh-TW", "pt-PT", "en", …
QString code(SupportedLanguage language);
// The language's own name, shown in the language menu.
QString displayName(SupportedLanguage language);
// Sent to the cloud as "App-Language": "zh-Hans-CN", "en-US", …
QString languageTag(SupportedLanguage language);
// From the code: the first part is the language, a last part the country; no script.
l10n::LocaleCode locale(SupportedLanguage language);
// The catalogue of the language's locale.
l10n::AppLocalizations appLocalizations(SupportedLanguage language);
// "SupportedLanguage.chinese", …
QString toString(SupportedLanguage language);

namespace SupportedLanguageExt {
// The entry whose code equals the text exactly (letter case counts).
std::optional<SupportedLanguage> fromCode(const QString& code);
// The entry whose code equals the locale's full text (lower case, "-" joined), else the
// entry of its language code alone.
std::optional<SupportedLanguage> fromLocale(const l10n::LocaleCode& locale);
}  // namespace SupportedLanguageExt

}  // namespace qm::core
