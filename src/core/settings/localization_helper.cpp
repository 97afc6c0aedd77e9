/*
 * Tells the view which locales exist, which one to use and whether it reads right to left. The
 * choice made in LanguageService outranks the locale the platform requests.
 */
#include "core/settings/localization_helper.h"

#include "core/settings/language_service.h"

namespace qm::core {

QList<l10n::LocaleCode> LocalizationHelper::supportedLocales() {
    QList<l10n::LocaleCode> all;
    for (SupportedLanguage l : supportedLanguages()) all.append(locale(l));
    return all;
}

l10n::LocaleCode LocalizationHelper::localeResolution(
    const std::optional<l10n::LocaleCode>& requested, const QList<l10n::LocaleCode>& supported) {
    const l10n::LocaleCode current = locale(LanguageService::instance().currentLanguageOrEnglish());
    if (supported.contains(current)) return current;
    // Returned even when the supported list lacks it, so an empty list still gives a locale.
    const l10n::LocaleCode english{QStringLiteral("en"), {}, {}};
    if (!requested) return english;
    if (supported.contains(*requested)) return *requested;
    const QString language = l10n::normalizedLanguageCode(requested->language);
    // Matches by language alone: with "en" and "de" supported, a requested "de-AT" is not in the
    // list but ends at "de".
    for (const l10n::LocaleCode& s : supported) {
        if (l10n::normalizedLanguageCode(s.language) == language) return s;
    }
    return english;
}

bool LocalizationHelper::isRTL(bool textDirectionIsRightToLeft,
                               const std::optional<l10n::LocaleCode>& locale) {
    if (textDirectionIsRightToLeft) return true;
    // Without a locale only the text direction counts.
    if (!locale) return false;
    const QString language = l10n::normalizedLanguageCode(locale->language);
    return language == u"ar" || language == u"fa" || language == u"he" || language == u"ur";
}

}  // namespace qm::core
