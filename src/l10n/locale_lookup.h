#pragma once
// Choosing the catalogue for a locale. The lookup takes the platform's locale text as it
// stands ("zh_TW", "de-AT", "iw_IL.UTF-8"): a QLocale would add a script and a country of
// its own ("zh_Hant" becomes Taiwan), which changes the answer.

#include <QString>
#include <QStringView>
#include <stdexcept>

#include "l10n/app_localizations.h"

namespace qm::l10n {

// A locale as language, script and country codes; deprecated codes already replaced.
struct LocaleCode {
    QString language;  // lower case: "zh"
    QString script;    // title case or empty: "Hant"
    QString country;   // upper case or empty: "TW"

    // Reads "ll", "ll_CC", "ll-Ssss-CC", POSIX forms with ".charset" and "@modifier".
    static LocaleCode parse(QStringView text);
    // Language, script and country as far as present, joined by "_".
    QString toString() const;
    bool operator==(const LocaleCode&) const = default;
};

// Current code of a language subtag ("in" gives "id", "iw" gives "he"); others unchanged.
QString normalizedLanguageCode(QStringView language);
// Current code of a region subtag ("DD" gives "DE"); others unchanged.
QString normalizedCountryCode(QStringView country);

// A locale whose language the catalogue does not have.
class UnsupportedLocaleError : public std::runtime_error {
public:
    explicit UnsupportedLocaleError(const LocaleCode& locale);
    const LocaleCode& locale() const { return locale_; }

private:
    LocaleCode locale_;
};

// True for the 23 language codes the catalogue has, after normalisation.
bool isSupportedLanguage(QStringView languageCode);

// The catalogue for a locale: zh with country TW is traditional Chinese, every other locale
// is served by its language. Throws UnsupportedLocaleError for any other language.
AppLocalizations lookupAppLocalizations(const LocaleCode& locale);
AppLocalizations lookupAppLocalizations(QStringView localeText);

}  // namespace qm::l10n
