#include "widgets/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>
#include <array>
#include <utility>

#include "widgets/asset_icon.h"
#include "widgets/forms/form_choices.h"

namespace qm::widgets {

namespace {

QString hex(QRgb argb) {
    return QColor::fromRgba(argb).name(QColor::HexRgb).toUpper();
}

struct RoleRow {
    TextRole role;
    const char* name;
    QRgb color;
    int size;
    int weight;  // 0: the font's own
};

constexpr std::array<RoleRow, 9> kRoles{{
    {TextRole::titleLarge, "titleLarge", 0xFF1A1A1A, 20, 700},
    {TextRole::titleMedium, "titleMedium", 0xFF1A1A1A, 14, 500},
    {TextRole::titleSmall, "titleSmall", 0xFF1A1A1A, 12, 500},
    {TextRole::bodyLarge, "bodyLarge", 0xFF808080, 20, 0},
    {TextRole::bodyMedium, "bodyMedium", 0xFF808080, 14, 400},
    {TextRole::bodySmall, "bodySmall", 0xFF808080, 12, 0},
    {TextRole::labelLarge, "labelLarge", 0xFFB3B3B3, 20, 0},
    {TextRole::labelMedium, "labelMedium", 0xFFB3B3B3, 14, 0},
    {TextRole::labelSmall, "labelSmall", 0xFFB3B3B3, 12, 0},
}};

const RoleRow& rowOf(TextRole role) {
    for (const auto& row : kRoles)
        if (row.role == role) return row;
    return kRoles[4];
}

// The clear button of text fields: the program's picture, darker while pressed.
QIcon clearButtonIcon() {
    QIcon icon;
    for (const auto& [path, mode] : {std::pair{"assets/home/clear_default.png", QIcon::Normal},
                                     std::pair{"assets/home/clear_active.png", QIcon::Active}}) {
        const QPixmap bitmap = assetBitmap(assetFile(QString::fromLatin1(path)));
        if (!bitmap.isNull()) icon.addPixmap(bitmap, mode);
    }
    return icon;
}

// Tooltips wait half a second, sliders are the theme's (a 4 high track and the three-ring
// thumb, the same whether enabled, pressed or idle) and text fields clear with the program's
// picture; everything else is the base style's.
class AppStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // The base style reads its clear picture by guessing the format, which loads every
    // picture plug-in of Qt and their libraries the first time a field offers to clear.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_LineEditClearButton) {
            // Cheap: the pictures are kept in the pixmap cache after the first read.
            const QIcon clear = clearButtonIcon();
            if (!clear.isNull()) return clear;
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return AppTheme::kTooltipWaitMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const QSize thumb = CommonSliderThumbShape::preferredSize();
        if (metric == PM_SliderLength) return thumb.width();
        if (metric == PM_SliderThickness || metric == PM_SliderControlThickness)
            return thumb.height();
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRectF handle = subControlRect(control, option, SC_SliderHandle, widget);
        // The track runs between the thumb's centres at the two ends.
        const double inset = CommonSliderThumbShape::preferredSize().width() / 2.0;
        const QRectF box = QRectF(slider->rect).adjusted(inset, 0, -inset, 0);
        const QRectF track =
            commonSliderTrackRect(box, AppTheme::kSliderTrackHeight, box.topLeft());
        const double at = std::clamp(handle.center().x(), track.left(), track.right());
        // The filled part starts where the minimum is: the right in mirrored layouts.
        QRectF active = track;
        if (slider->upsideDown)
            active.setLeft(at);
        else
            active.setRight(at);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        const double r = track.height() / 2;
        painter->setBrush(QColor::fromRgba(AppTheme::kDivider));
        painter->drawRoundedRect(track, r, r);
        painter->setBrush(QColor::fromRgba(AppTheme::kPrimary));
        painter->drawRoundedRect(active, r, r);
        painter->restore();
        // On the track's middle line, whatever rounding the base style gives the handle.
        CommonSliderThumbShape::paint(*painter, QPointF(at, track.center().y()));
    }
};

}  // namespace

QFont ThemeTextStyle::font() const {
    QFont f = AppTheme::font();
    f.setPixelSize(pixelSize);
    if (weight) f.setWeight(QFont::Weight(*weight));
    return f;
}

namespace AppTheme {

QStringList fontFamilies() {
    return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("微软雅黑"),
            QStringLiteral("Microsoft YaHei")};
}

QFont font() {
    QFont f;
    f.setFamilies(fontFamilies());
    return f;
}

ThemeTextStyle textStyle(TextRole role) {
    const RoleRow& row = rowOf(role);
    ThemeTextStyle style{.color = QColor::fromRgba(row.color), .pixelSize = row.size};
    if (row.weight != 0) style.weight = row.weight;
    return style;
}

QString roleName(TextRole role) {
    return QString::fromLatin1(rowOf(role).name);
}

QPalette palette() {
    QPalette p;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, white);
        p.setColor(group, QPalette::WindowText, black);
        p.setColor(group, QPalette::Base, white);
        p.setColor(group, QPalette::AlternateBase, QColor::fromRgba(kHover));
        p.setColor(group, QPalette::Text, black);
        p.setColor(group, QPalette::Button, white);
        p.setColor(group, QPalette::ButtonText, black);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Highlight, QColor::fromRgba(kSelectedTextBackground));
        p.setColor(group, QPalette::HighlightedText, black);
        p.setColor(group, QPalette::Link, QColor::fromRgba(kPrimary));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61, 0xE6));
        p.setColor(group, QPalette::ToolTipText, white);
        p.setColor(group, QPalette::PlaceholderText, QColor::fromRgba(0xFFB3B3B3));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, white);
    p.setColor(QPalette::Disabled, QPalette::Base, white);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(0xFFB3B3B3));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(0xFFB3B3B3));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(0xFFB3B3B3));
    return p;
}

QString styleSheet() {
    QString css;
    // Text roles, all with a line height of one.
    for (const auto& row : kRoles) {
        css +=
            QStringLiteral("QLabel[textRole=\"%1\"] { color: %2; font-size: %3px;%4 }\n")
                .arg(QString::fromLatin1(row.name), hex(row.color))
                .arg(row.size)
                .arg(row.weight ? QStringLiteral(" font-weight: %1;").arg(row.weight) : QString());
    }
    const QString primary = hex(kPrimary);
    const QString divider = hex(kDivider);
    css +=
        QStringLiteral(
            "QMainWindow, QDialog { background: #FFFFFF; }\n"
            // Tab bars: an underline indicator, a thin divider, no hover highlight.
            "QTabBar::tab { background: transparent; border: none; padding: 8px 12px;"
            " border-bottom: 2px solid transparent; }\n"
            "QTabBar::tab:selected { border-bottom: 2px solid %1; }\n"
            "QTabBar::tab:hover { background: transparent; }\n"
            "QTabWidget::pane { border: none; border-top: 1px solid %2; }\n"
            // Dividers.
            "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %2; background: %2;"
            " border: none; max-height: 1px; }\n"
            // App bars.
            "QToolBar { background: #E3E5E4; border: none; spacing: 0px; }\n"
            "QToolBar QLabel { color: #000000; font-size: 16px; }\n"
            "QToolBar QToolButton { color: #808080; qproperty-iconSize: 20px; }\n"
            // Hover colour of lists and menus.
            "QListView::item:hover, QTreeView::item:hover, QMenu::item:selected"
            " { background: #F5F5F5; color: #000000; }\n"
            // A list, scrolling area or slider that Tab reaches says so by its outline.
            "QAbstractScrollArea:focus { border: 1px solid %1; }\n"
            "QSlider:focus { border: 1px solid %1; border-radius: 4px; }\n"
            // Input fields: filled, outlined with radius 4 in every state.
            "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox"
            " { background: #F5F5F5; border: 1px solid %2; border-radius: 4px;"
            " padding: 4px 8px; selection-background-color: #D0F5DF;"
            " selection-color: #000000; }\n"
            "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus,"
            " QDoubleSpinBox:focus, QComboBox:focus { border: 1px solid %2; }\n"
            // A styled box loses the native step buttons and arrow: the number field's
            // chevrons, stacked at the end edge, and the dropdowns' arrow.
            "QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border;"
            " subcontrol-position: top right; width: 22px; border: none;"
            " background: transparent; }\n"
            "QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border;"
            " subcontrol-position: bottom right; width: 22px; border: none;"
            " background: transparent; }\n"
            "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow"
            " { image: url(:/assets/common/add_number.png); width: 10px; height: 5px; }\n"
            "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow"
            " { image: url(:/assets/common/sub_number.png); width: 10px; height: 5px; }\n"
            "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
            " width: 22px; border: none; background: transparent; }\n"
            "QComboBox::down-arrow { image: url(:/assets/common/expand_arrow.png);"
            " width: 14px; height: 14px; }\n"
            // Scroll bars: a rounded grey handle on no track and no arrows, as wide as the
            // platform's so that nothing beside them moves.
            "QScrollBar:vertical { background: transparent; width: 14px; margin: 0; }\n"
            "QScrollBar:horizontal { background: transparent; height: 14px; margin: 0; }\n"
            "QScrollBar::handle:vertical { background: #D9D9D9; border-radius: 3px;"
            " min-height: 32px; margin: 2px 4px; }\n"
            "QScrollBar::handle:horizontal { background: #D9D9D9; border-radius: 3px;"
            " min-width: 32px; margin: 4px 2px; }\n"
            "QScrollBar::handle:hover { background: #BFBFBF; }\n"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
            " background: none; }\n"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
            // Plain push buttons and toggles are the program's grey button; a checked one is
            // the accent's pale fill, outline and text. A view's own rules win over these.
            "QPushButton:!flat, QToolButton[checkable=\"true\"] { background: #F5F5F5; color: "
            "#1A1A1A;"
            " border: 1px solid #F5F5F5; border-radius: 4px; padding: 4px 12px; }\n"
            "QPushButton:!flat:hover, QToolButton[checkable=\"true\"]:hover { background: #E6E6E6;"
            " border-color: #E6E6E6; }\n"
            "QPushButton:!flat:pressed, QToolButton[checkable=\"true\"]:pressed { background: "
            "#D9D9D9;"
            " border-color: #D9D9D9; }\n"
            "QPushButton:!flat:checked, QToolButton[checkable=\"true\"]:checked { background: "
            "#E1FAEB;"
            " color: %1; border-color: %1; }\n"
            // The keyboard's place: the accent's outline on a plain button. A toggle's
            // selection is the accent already, so its focus is a dark outline twice as thick,
            // on or off: a focused toggle never looks like a selected one. The padding gives
            // back the width the outline takes.
            "QPushButton:!flat:focus { border-color: %1; }\n"
            "QPushButton[checkable=\"true\"]:!flat:focus, QToolButton[checkable=\"true\"]:focus"
            " { border: 2px solid #1A1A1A; padding: 3px 11px; }\n"
            "QPushButton:!flat:disabled, QToolButton[checkable=\"true\"]:disabled { color: "
            "#B3B3B3; }\n"
            // Tooltips: white on dark grey, roomy, at most 720 wide. Colour and fill are
            // given here because a widget's own unscoped rules reach its tooltip, and a
            // border from them would leave the palette's fill undrawn.
            "QToolTip { color: #FFFFFF; background-color: #616161; border: none;"
            " padding: 4px 8px; max-width: %3px; }\n")
            .arg(primary, divider)
            .arg(kTooltipMaxWidth);
    return css;
}

ShadThemeData shadThemeData() {
    return {.primary = QColor::fromRgba(kPrimary),
            .primaryForeground = QColor::fromRgba(0xFFF8FAFC),
            .accent = QColor::fromRgba(0xFFE1FAEB),
            .ring = QColor::fromRgba(kPrimary)};
}

QColor paperBgColor() {
    return QColor(0xCA, 0xCC, 0xCB, 128);
}

void apply(QApplication& app) {
    QApplication::setStyle(new AppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QApplication::setPalette(palette());
    QApplication::setFont(font());
    app.setStyleSheet(styleSheet());
}

}  // namespace AppTheme

ThemeTextStyle withSelectedColor(const ThemeTextStyle& style, bool selected) {
    if (!selected) return style;
    ThemeTextStyle copy = style;
    copy.color = QColor::fromRgba(AppTheme::kSelected);
    return copy;
}

QRectF commonSliderTrackRect(const QRectF& parentBox, double trackHeight, QPointF offset) {
    const double top = offset.y() + (parentBox.height() - trackHeight) / 2;
    return QRectF(offset.x(), top, parentBox.width(), trackHeight);
}

}  // namespace qm::widgets
