#include "element_model/fonts/text_locale_fallback.h"

namespace qm::model {

TextStyle withLocaleFallback(const TextStyle& style, const std::optional<UiContext>& context) {
    if (style.locale || !context || !context->locale) return style;
    TextStyle s = style;
    s.locale = context->locale;
    return s;
}

KELTextItem withLocaleFallback(const KELTextItem& item, const std::optional<UiContext>& context) {
    TextStyle style = withLocaleFallback(item.textStyle, context);
    if (style == item.textStyle) return item;
    return item.copyWith({.textStyle = std::move(style)});
}

DrawAttributeItem withLocaleFallback(const DrawAttributeItem& element,
                                     const std::optional<UiContext>& context) {
    if (!element.textItem) return element;
    KELTextItem text = withLocaleFallback(*element.textItem, context);
    if (text == *element.textItem) return element;
    return element.copyWith({.textItem = std::move(text)});
}

QList<DrawAttributeItem> withLocaleFallback(const QList<DrawAttributeItem>& elements,
                                            const std::optional<UiContext>& context) {
    QList<DrawAttributeItem> out;
    out.reserve(elements.size());
    for (const auto& e : elements) out.push_back(withLocaleFallback(e, context));
    return out;
}

std::optional<UiContext> resolveLocaleContext(const std::function<UiContext()>& current) {
    try {
        return current();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qm::model
