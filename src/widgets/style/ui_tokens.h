#pragma once
// The one table of colours, shadows and timings that the shared controls draw and wait with.
// Colours are ARGB; the accent green and its three shades mark the same states everywhere.

#include <QColor>
#include <QPointF>
#include <array>

namespace qm::widgets::Ui {

// Accent green: active, focused, selected and primary; hovered, pressed, disabled.
inline constexpr QRgb kAccent = 0xFF00CC55;
inline constexpr QRgb kAccentHover = 0xFF41D980;
inline constexpr QRgb kAccentPressed = 0xFF00AB47;
inline constexpr QRgb kAccentDisabled = 0xFF95E5B7;
inline constexpr QRgb kAccentPale = 0xFFE1FAEB;     // active select button, bordered button
inline constexpr QRgb kMenuItemHover = 0xFFE1FAE9;  // a hovered menu entry
inline constexpr QRgb kDestructive = 0xFFFF4D4D;
inline constexpr QRgb kDestructiveDisabled = 0xFFFFBFBF;
inline constexpr QRgb kDestructiveHover = 0xFFFF8080;
inline constexpr QRgb kDestructivePressed = 0xFFE50000;
inline constexpr QRgb kDestructiveMenuHover = 0xFFFAE6E6;

inline constexpr QRgb kText = 0xFF1A1A1A;
inline constexpr QRgb kTextSecondary = 0xFFB3B3B3;  // hints, disabled text, grey buttons
inline constexpr QRgb kTextGrey = 0xFF808080;       // form titles, pager numbers
inline constexpr QRgb kTextFooter = 0xFF999999;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kTransparent = 0x00000000;

// Grey fills and borders of controls at rest, hovered and pressed.
inline constexpr QRgb kFill = 0xFFF5F5F5;
inline constexpr QRgb kFillHover = 0xFFE6E6E6;
inline constexpr QRgb kFillPressed = 0xFFD9D9D9;
inline constexpr QRgb kFillPressedDark = 0xFFCCCCCC;  // dark icon buttons
inline constexpr QRgb kFillSoftHover = 0xFFEBEBEB;    // grey PButton, pager press
inline constexpr QRgb kBorder = 0xFFE6E6E6;
inline constexpr QRgb kBorderHover = 0xFFD9D9D9;
inline constexpr QRgb kDialogDivider = 0xFFCACCCB;
inline constexpr QRgb kShadow = 0xFF1A1A1A;

// The amber of a special side tab.
inline constexpr QRgb kAmberFill = 0xFFFAF0D2;
inline constexpr QRgb kAmberText = 0xFFD89716;

// Toast kinds: fill and border.
inline constexpr QRgb kToastErrorFill = 0xFFFFF2F0;
inline constexpr QRgb kToastErrorBorder = 0xFFFFCCC6;
inline constexpr QRgb kToastSuccessFill = 0xFFF6FFED;
inline constexpr QRgb kToastSuccessBorder = 0xFF82D9A6;
inline constexpr QRgb kToastWarningFill = 0xFFFFFBE6;
inline constexpr QRgb kToastWarningBorder = 0xFFFFE58F;

struct Shadow {
    QRgb color;
    double alpha;
    QPointF offset;
    double blur;
    bool operator==(const Shadow&) const = default;
};
using ShadowPair = std::array<Shadow, 2>;

inline const ShadowPair kSmallDialogShadow{Shadow{kShadow, 0.1, QPointF(-4, -4), 12},
                                           Shadow{kShadow, 0.2, QPointF(8, 8), 20}};
inline const ShadowPair kMediumDialogShadow{Shadow{kShadow, 0.12, QPointF(8, 8), 18},
                                            Shadow{kShadow, 0.07, QPointF(-6, -6), 15}};
inline const ShadowPair kLargeDialogShadow{Shadow{kShadow, 0.2, QPointF(10, 10), 25},
                                           Shadow{kShadow, 0.154, QPointF(-8, -8), 20}};
inline const ShadowPair kRefreshPillShadow{Shadow{0xFF000000, 0.2, QPointF(10, 10), 20},
                                           Shadow{0xFF000000, 0.1, QPointF(-5, -5), 10}};
inline const ShadowPair kMenuContainerShadow{Shadow{0xFF000000, 0.15, QPointF(4, 4), 10},
                                             Shadow{0xFF000000, 0.05, QPointF(-2, -2), 6}};

// Timings in milliseconds.
inline constexpr int kLongPressMs = 500;        // a press becomes a long press
inline constexpr int kRepeatMs = 100;           // hold-to-repeat period
inline constexpr int kSubMenuHoverMs = 100;     // hover before a sub-menu shows or hides
inline constexpr int kMenuReopenGuardMs = 50;   // a closed menu refuses to reopen
inline constexpr int kToastMs = 2000;           // a toast's display time
inline constexpr int kRangeSettleMs = 300;      // a number range reports after a pause
inline constexpr int kEditingCompleteMs = 200;  // a text field completes after losing focus
inline constexpr int kTapStreakMs = 3000;       // taps further apart start a new run
inline constexpr int kStateAnimationMs = 200;   // fills and switches animate

inline QColor color(QRgb argb) {
    return QColor::fromRgba(argb);
}

}  // namespace qm::widgets::Ui
