#pragma once
// The style a text payload is drawn in, with its stored JSON form.

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

#include "foundation/json.h"
#include "foundation/value_codecs.h"

namespace qm::model {

struct FontFeature {
    QString tag;
    int value = 1;
    bool operator==(const FontFeature&) const = default;
};

struct TextStyle {
    std::optional<Color> color;
    std::optional<double> fontSize;
    std::optional<FontWeight> fontWeight;
    std::optional<FontStyle> fontStyle;
    std::optional<double> letterSpacing;
    std::optional<double> wordSpacing;
    std::optional<double> height;  // line height factor
    std::optional<TextDecoration> decoration;
    std::optional<QString> fontFamily;
    QList<FontFeature> fontFeatures;
    // The language glyph fallback follows; never stored.
    std::optional<QLocale> locale;

    bool operator==(const TextStyle&) const = default;

    // Tabular figures: every style read from a document carries it.
    static FontFeature tabularFigures() { return {QStringLiteral("tnum"), 1}; }
    // The style of a payload stored without one: black, 5.0, weight 400.
    static TextStyle defaultStyle();

    // Colour, weight, style and decoration never fail; a size, spacing, height or family of
    // the wrong kind is a type failure.
    static TextStyle fromJson(const Json& j);
    // A style without colour is written as the default black, never as white: white text
    // disappears on a label.
    Json toJson() const;
    QString toDebugString() const;
};

}  // namespace qm::model
