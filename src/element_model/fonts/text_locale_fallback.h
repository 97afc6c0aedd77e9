#pragma once
// Puts the UI language into text styles that carry none, so glyph fallback follows the
// user's language.

#include <QList>
#include <QLocale>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

#include "element_model/items/draw_attribute_item.h"

namespace qm::model {

// What a view context tells about where it is shown; a context may know no locale.
struct UiContext {
    std::optional<QLocale> locale;
};

// Each rule gives its input unchanged when nothing changes.
TextStyle withLocaleFallback(const TextStyle& style, const std::optional<UiContext>& context);
KELTextItem withLocaleFallback(const KELTextItem& item, const std::optional<UiContext>& context);
DrawAttributeItem withLocaleFallback(const DrawAttributeItem& element,
                                     const std::optional<UiContext>& context);
QList<DrawAttributeItem> withLocaleFallback(const QList<DrawAttributeItem>& elements,
                                            const std::optional<UiContext>& context);

// Families that draw Han, kana and hangul the way a reader of the language expects: for
// Chinese, Japanese and Korean the Noto Sans CJK family of the language first, then the
// other three; empty for every other language. The toolkit has no language per text run, so
// a text style's locale picks its fallback families this way.
QStringList cjkFallbackFamilies(const QLocale& locale);

// The context the function gives, or none when it throws.
std::optional<UiContext> resolveLocaleContext(const std::function<UiContext()>& current);

}  // namespace qm::model
