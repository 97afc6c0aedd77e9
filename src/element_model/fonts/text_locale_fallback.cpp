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

QStringList cjkFallbackFamilies(const QLocale& locale) {
    const QString sc = QStringLiteral("Noto Sans CJK SC");
    const QString tc = QStringLiteral("Noto Sans CJK TC");
    const QString jp = QStringLiteral("Noto Sans CJK JP");
    const QString kr = QStringLiteral("Noto Sans CJK KR");
    switch (locale.language()) {
        case QLocale::Chinese: {
            const auto t = locale.territory();
            const bool traditional =
                locale.script() == QLocale::TraditionalHanScript ||
                (locale.script() != QLocale::SimplifiedHanScript &&
                 (t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao));
            return traditional ? QStringList{tc, sc, jp, kr} : QStringList{sc, tc, jp, kr};
        }
        case QLocale::Japanese:
            return {jp, sc, tc, kr};
        case QLocale::Korean:
            return {kr, sc, tc, jp};
        default:
            return {};
    }
}

std::optional<UiContext> resolveLocaleContext(const std::function<UiContext()>& current) {
    try {
        return current();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qm::model
