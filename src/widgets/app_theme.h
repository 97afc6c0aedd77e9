#pragma once
// The application's light theme as a palette and a style sheet, and the few colours and text
// styles views ask for by name.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QApplication;

namespace qm::widgets {

// The text roles of the theme; a label takes one through its "textRole" property.
enum class TextRole {
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct ThemeTextStyle {
    QColor color;
    int pixelSize = 14;
    std::optional<int> weight;  // none: the font's own weight
    double lineHeight = 1.0;

    // The theme font at this style's size and weight.
    QFont font() const;
    bool operator==(const ThemeTextStyle&) const = default;
};

// Colours of the component layer's scheme: buttons, accents and focus rings.
struct ShadThemeData {
    QColor primary;
    QColor primaryForeground;
    QColor accent;
    QColor ring;
    bool operator==(const ShadThemeData&) const = default;
};

namespace AppTheme {

inline constexpr QRgb kPrimary = 0xFF00CC55;
inline constexpr QRgb kSecondary = 0xFF03DAC6;
inline constexpr QRgb kError = 0xFFB00020;
inline constexpr QRgb kHover = 0xFFF5F5F5;
inline constexpr QRgb kDivider = 0xFFE6E6E6;
inline constexpr QRgb kAppBar = 0xFFE3E5E4;
inline constexpr QRgb kInputFill = 0xFFF5F5F5;
inline constexpr QRgb kSelectedTextBackground = 0xFFD0F5DF;
inline constexpr QRgb kSelected = 0xFF00CC55;
inline constexpr int kSliderTrackHeight = 4;
inline constexpr int kTooltipWaitMs = 500;
inline constexpr int kTooltipMaxWidth = 720;
inline constexpr int kThemeChangeAnimationMs = 200;

// "Microsoft YaHei UI", then "微软雅黑", then "Microsoft YaHei".
QStringList fontFamilies();
QFont font();
ThemeTextStyle textStyle(TextRole role);
// "titleLarge", … as used by the "textRole" property.
QString roleName(TextRole role);

QPalette palette();
QString styleSheet();
ShadThemeData shadThemeData();
// The backing paper behind gap labels and the outline of round labels.
QColor paperBgColor();

// Palette, font, style sheet and tooltip timing for the whole program.
void apply(QApplication& app);

}  // namespace AppTheme

// The selected colour when selected, else the style unchanged.
ThemeTextStyle withSelectedColor(const ThemeTextStyle& style, bool selected);

// The slider track: the parent box's full width from the offset's x, the theme's track
// height, centred vertically.
QRectF commonSliderTrackRect(const QRectF& parentBox, double trackHeight,
                             QPointF offset = QPointF(0, 0));

}  // namespace qm::widgets
