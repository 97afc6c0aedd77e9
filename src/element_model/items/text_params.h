#pragma once
// The text parameters that measuring and painting share: alignment, strut, underline, emoji
// and the height padding under a text box.

#include <QString>
#include <optional>

#include "element_model/items/text_style.h"
#include "foundation/value_codecs.h"

namespace qm::model {

enum class TextAlign { left, right, center, justify, start, end };
enum class TextDirection { ltr, rtl };

// Line metrics applied to every line of a paragraph. Heights and leading are factors of the
// strut's font size; a height of 0 or less means the font's own.
struct StrutStyle {
    std::optional<double> fontSize;
    std::optional<double> height;
    std::optional<FontWeight> fontWeight;
    std::optional<FontStyle> fontStyle;
    std::optional<QString> fontFamily;
    std::optional<double> leading;
    std::optional<bool> forceStrutHeight;

    bool operator==(const StrutStyle&) const = default;
};

// Whether text boxes follow the scaled calculation; on for the whole run.
namespace TextRenderConfig {
bool scaled();
void setUseScaledText(bool on);
}  // namespace TextRenderConfig

namespace AlignmentTextAlignExt {
// Centre-left gives left, centre-right right, centre center, anything else left.
TextAlign textAlign(const Alignment& a);
}  // namespace AlignmentTextAlignExt

namespace ZNTextStyle {
StrutStyle znStrutStyle(const TextStyle& style, double leading,
                        std::optional<bool> forceStrutHeight = std::nullopt);
// Only a decoration of exactly underline counts.
bool znIsUnderline(const TextStyle& style);
}  // namespace ZNTextStyle

namespace ZNString {
// Code points of the emoji ranges that enlarge a text's padding and legacy floor.
bool znContainsEmoji(const QString& text);
}  // namespace ZNString

// Extra height under a text box: a base by mode and size, and more for emoji.
double textHeightPadding(bool containsEmoji, bool scaled, bool underline, double fontSize);

}  // namespace qm::model
