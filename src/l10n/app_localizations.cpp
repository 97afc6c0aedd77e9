#include "l10n/app_localizations.h"

namespace qm::l10n {

QString localeName(LocaleId id) {
    static constexpr const char* kNames[kLocaleCount] = {
        "ar", "cs", "da", "de", "el", "en", "es", "fr", "he", "hu", "id", "it",
        "ja", "ko", "ms", "nl", "pl", "pt", "ru", "sv", "th", "vi", "zh", "zh_TW",
    };
    return QString::fromLatin1(kNames[static_cast<int>(id)]);
}

QString AppLocalizations::get(TextId id) const {
    const QStringView text = data::text(static_cast<int>(locale_), id);
    // The tables are static, so the string can point into them.
    return QString::fromRawData(text.data(), text.size());
}

}  // namespace qm::l10n
