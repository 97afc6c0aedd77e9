/*
 * Turns locale text into a LocaleCode and picks the catalogue for it. Parsing cuts the text into
 * language, script and country, and the lookup replaces deprecated codes before it searches the
 * language list. The position found there is cast straight to LocaleId, so the list and the
 * enumeration must keep the same order. Traditional Chinese is chosen by country before that
 * search, and a language not in the list throws UnsupportedLocaleError.
 */
#include "l10n/locale_lookup.h"

#include <QStringList>
#include <span>

namespace qm::l10n {

namespace {

struct CodePair {
    const char* from;
    const char* to;
};

// Deprecated two-letter language subtags with their preferred value. No deprecated
// three-letter subtag leads to a language of the catalogue, so they are left as they are.
constexpr CodePair kDeprecatedLanguages[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
};

// Deprecated region subtags with a preferred value.
constexpr CodePair kDeprecatedCountries[] = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// Searched in this order; the index is the LocaleId.
constexpr const char* kLanguages[] = {
    "ar", "cs", "da", "de", "el", "en", "es", "fr", "he", "hu", "id", "it",
    "ja", "ko", "ms", "nl", "pl", "pt", "ru", "sv", "th", "vi", "zh",
};

// The comparison is case-sensitive, so callers bring the code to the table's case first. A code
// not in the table comes back unchanged.
QString replaceDeprecated(const QString& code, std::span<const CodePair> table) {
    for (const CodePair& p : table) {
        if (code == QLatin1String(p.from)) return QString::fromLatin1(p.to);
    }
    return code;
}

bool isAlpha(QStringView s) {
    for (QChar c : s) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
    }
    // An empty part does not count as letters, although the loop finds nothing wrong with it.
    return !s.isEmpty();
}

bool isDigits(QStringView s) {
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return false;
    }
    return !s.isEmpty();
}

// Expects a normalized code and gives -1 for an unknown one. zhTw has no entry of its own here.
int languageIndex(QStringView language) {
    for (int i = 0; i < int(std::size(kLanguages)); ++i) {
        if (language == QLatin1String(kLanguages[i])) return i;
    }
    return -1;
}

std::string unsupportedMessage(const LocaleCode& locale) {
    return QStringLiteral(
               "AppLocalizations.delegate failed to load unsupported locale \"%1\". This is "
               "likely an issue with the localizations generation tool. Please report it with "
               "a reproducible sample app and the localisation generator's configuration.")
        .arg(locale.toString())
        .toStdString();
}

}  // namespace

QString normalizedLanguageCode(QStringView language) {
    // Lower case comes first so that "IW" meets the entry "iw" and becomes "he".
    return replaceDeprecated(language.toString().toLower(), kDeprecatedLanguages);
}

QString normalizedCountryCode(QStringView country) {
    return replaceDeprecated(country.toString().toUpper(), kDeprecatedCountries);
}

LocaleCode LocaleCode::parse(QStringView text) {
    text = text.trimmed();
    // POSIX locale names carry a character set and a modifier: "de_DE.UTF-8@euro".
    const qsizetype cut = [&] {
        // Starts at the full length, so a text with neither sign is kept whole; with both, the
        // earlier one wins.
        qsizetype at = text.size();
        for (QChar stop : {u'.', u'@'}) {
            const qsizetype i = text.indexOf(stop);
            if (i >= 0 && i < at) at = i;
        }
        return at;
    }();
    text = text.left(cut);

    LocaleCode code;
    const QString unified = text.toString().replace(u'-', u'_');
    const QStringList all = unified.split(u'_');
    // split gives at least one part even for an empty text, so front() is valid; the language is
    // then empty and the lookup refuses it.
    code.language = normalizedLanguageCode(all.front());
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString& part = all[i];
        // A script counts only before the country, and the first match of each kind is kept:
        // "zh-hant-tw" gives zh, Hant and TW. Three-digit regions such as "419" also count as a
        // country.
        if (code.script.isEmpty() && code.country.isEmpty() && part.size() == 4 && isAlpha(part)) {
            code.script = part.left(1).toUpper() + part.mid(1).toLower();
        } else if (code.country.isEmpty() &&
                   ((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part)))) {
            code.country = normalizedCountryCode(part);
        }
        // Variants and extensions play no part.
    }
    return code;
}

QString LocaleCode::toString() const {
    QStringList parts{language};
    if (!script.isEmpty()) parts.append(script);
    if (!country.isEmpty()) parts.append(country);
    return parts.join(u'_');
}

UnsupportedLocaleError::UnsupportedLocaleError(const LocaleCode& locale)
    : std::runtime_error(unsupportedMessage(locale)), locale_(locale) {}

bool isSupportedLanguage(QStringView languageCode) {
    return languageIndex(normalizedLanguageCode(languageCode)) >= 0;
}

AppLocalizations lookupAppLocalizations(const LocaleCode& locale) {
    // The script is not read: zh_Hant without a country is simplified Chinese.
    const QString language = normalizedLanguageCode(locale.language);
    // Must precede the index search, which would answer plain "zh" and lose the country.
    if (language == u"zh" && normalizedCountryCode(locale.country) == u"TW")
        return AppLocalizationsZhTw();
    const int index = languageIndex(language);
    // The error carries the locale as the caller gave it, not the normalized code.
    if (index < 0) throw UnsupportedLocaleError(locale);
    return AppLocalizations(static_cast<LocaleId>(index));
}

AppLocalizations lookupAppLocalizations(QStringView localeText) {
    return lookupAppLocalizations(LocaleCode::parse(localeText));
}

}  // namespace qm::l10n
