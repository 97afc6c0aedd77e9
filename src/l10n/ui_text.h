#pragma once
// A text a view shows, kept by what it is rather than by what it reads: a getter of the
// catalogue (with the arguments of its placeholders), texts put together from such, or words
// that are no text of the catalogue (the user's own, a number), which stay as they are in
// every language. A view keeps this and reads it again when the language changes; nothing is
// ever looked up by its wording.

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include "l10n/app_localizations.h"

namespace qm::l10n {

class UiText {
public:
    UiText() = default;
    // A string translate() gave is the catalogue's own storage and keeps its getter (its
    // identity, not its wording); any other string is fixed words.
    UiText(const QString& shown);  // NOLINT: implicit, so views take what translate() gives
    UiText(const QStringView& shown) : UiText(shown.toString()) {}
    // A source text of the key map, its placeholders filled with `args` in every language.
    static UiText source(const QString& sourceText, QVariantList args = {});
    static UiText getter(TextId id, QVariantList args = {});
    // Words shown as they stand in every language.
    static UiText fixed(QString words);
    // Put together anew in each language from the catalogue given.
    static UiText composed(std::function<QString(const AppLocalizations&)> compose);

    // In the current catalogue (the source text while there is none).
    QString shown() const;
    QString in(const AppLocalizations& localizations) const;
    // False for fixed words: they read the same after any switch.
    bool followsLanguage() const { return bool(read_); }

    friend UiText operator+(const UiText& a, const UiText& b);

private:
    // None for fixed words.
    std::shared_ptr<const std::function<QString(const std::optional<AppLocalizations>&)>> read_;
    QString fixed_;
};

// The source text in the current language, kept by its getter: what views show.
inline UiText uiText(const QString& sourceText, QVariantList args = {}) {
    return UiText::source(sourceText, std::move(args));
}
inline UiText uiText(const char* sourceText, QVariantList args = {}) {
    return UiText::source(QString::fromUtf8(sourceText), std::move(args));
}

}  // namespace qm::l10n
