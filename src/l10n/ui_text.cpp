/*
 * Holds a text either as fixed words or as a shared reader function that produces the wording for
 * whichever catalogue it is handed. The factories capture a getter id, arguments or a compose
 * function in the reader, and shown() and in() run it anew on each call, so a language switch
 * takes effect at the next read. Copies share one constant reader. Each reader decides for itself
 * what to give when there is no catalogue.
 */
#include "l10n/ui_text.h"

#include "l10n/catalogue_data.h"
#include "l10n/translate_keys.h"

namespace qm::l10n {

namespace {

using Reader = std::function<QString(const std::optional<AppLocalizations>&)>;

}  // namespace

// The getter is recognised by where the characters are stored, so an equal string with storage of
// its own stays fixed words. Without a catalogue the reader gives back the string passed in.
UiText::UiText(const QString& shown) : fixed_(shown) {
    if (shown.isEmpty()) return;
    const auto id = data::ownerOf(reinterpret_cast<const char16_t*>(shown.constData()),
                                  std::size_t(shown.size()));
    if (!id) return;
    read_ =
        std::make_shared<const Reader>([id = *id, shown](const std::optional<AppLocalizations>& l) {
            return l ? l->get(id) : shown;
        });
}

UiText UiText::source(const QString& sourceText, QVariantList args) {
    UiText text;
    text.fixed_ = sourceText;
    // Looked up once, as the binding is the same in every locale. A text that is no key still gets
    // a reader, so its placeholders are filled whenever there is a catalogue.
    const std::optional<TextId> id = TranslationKeyMap::instance().find(sourceText);
    text.read_ = std::make_shared<const Reader>(
        [id, sourceText, args = std::move(args)](const std::optional<AppLocalizations>& l) {
            // As translateWithArgs: without a catalogue the source text stays as written.
            if (!l) return sourceText;
            return fillPlaceholders(id ? l->get(*id) : sourceText, args);
        });
    return text;
}

UiText UiText::getter(TextId id, QVariantList args) {
    UiText text;
    text.read_ = std::make_shared<const Reader>(
        [id, args = std::move(args)](const std::optional<AppLocalizations>& l) {
            // There is no source text to fall back on here, so English stands in when no catalogue
            // is set, and the arguments are filled in either case.
            return fillPlaceholders(l ? l->get(id) : AppLocalizationsEn().get(id), args);
        });
    return text;
}

UiText UiText::fixed(QString words) {
    UiText text;
    text.fixed_ = std::move(words);
    return text;
}

// The function must not be empty, as calling an empty std::function throws. It runs on every read.
UiText UiText::composed(std::function<QString(const AppLocalizations&)> compose) {
    UiText text;
    text.read_ = std::make_shared<const Reader>(
        [compose = std::move(compose)](const std::optional<AppLocalizations>& l) {
            return compose(l ? *l : AppLocalizationsEn());
        });
    return text;
}

QString UiText::shown() const {
    return read_ ? (*read_)(currentLocalizations()) : fixed_;
}

QString UiText::in(const AppLocalizations& localizations) const {
    return read_ ? (*read_)(localizations) : fixed_;
}

// Two fixed texts are joined at once and stay fixed. Otherwise the reader captures copies of both
// operands, so it outlives them, and hands both the same catalogue, so one result never mixes two
// languages.
UiText operator+(const UiText& a, const UiText& b) {
    if (!a.read_ && !b.read_) return UiText::fixed(a.fixed_ + b.fixed_);
    UiText text;
    text.read_ = std::make_shared<const Reader>([a, b](const std::optional<AppLocalizations>& l) {
        return (a.read_ ? (*a.read_)(l) : a.fixed_) + (b.read_ ? (*b.read_)(l) : b.fixed_);
    });
    return text;
}

}  // namespace qm::l10n
