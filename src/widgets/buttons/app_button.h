#pragma once
// The standard push button with text, picture or both, drawn by the application: a base fill
// (enabled or disabled) and a state colour over it while hovered or pressed. The variants fix
// the colours of the primary, grey, danger, dark icon and light icon buttons; PButton's flat
// buttons are the same button with a border and a fixed height.

#include <QMargins>
#include <QString>
#include <functional>
#include <optional>

#include "widgets/asset_gen_image.h"
#include "widgets/buttons/pressable.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

class AppTextButton;
class AppRadioButton;

enum class AppButtonSize { max, min };

struct AppButtonConfig {
    std::optional<AssetGenImage> icon, hoverIcon, pressedIcon;
    std::optional<QString> text;
    bool enabled = true;
    std::function<void()> onTap;
    AppButtonSize size = AppButtonSize::max;
    QMargins padding{13, 13, 13, 13};
    std::optional<int> iconSize, iconWidth, iconHeight;
    int fontSize = 14;
    std::optional<int> fontWeight;
    double borderRadius = 4;
    std::optional<Corners> borderRadiusGeometry;
    QRgb textColor = Ui::kWhite;
    QRgb backgroundColor = Ui::kAccent;
    QRgb disabledBackgroundColor = Ui::kAccentDisabled;
    QRgb hoverColor = Ui::kAccentHover;
    QRgb highlightColor = Ui::kAccentPressed;
    std::optional<QString> tooltip;
    // Flat buttons: a 1 px outline in this colour, a fixed height, the label's alignment.
    std::optional<QRgb> borderColor;
    std::optional<int> height;
    Qt::Alignment contentAlignment = Qt::AlignCenter;
    // Arrows point the other way in right-to-left layouts.
    bool mirrorInRightToLeft = false;
    // Tab stops at a button that acts; a field's own clear, reveal and step buttons do not.
    bool tabStop = true;
};

// Options of the text variants (primary, danger); unset ones keep the button's defaults.
struct AppButtonOptions {
    std::optional<double> borderRadius;
    std::optional<Corners> borderRadiusGeometry;
    bool enabled = true;
    std::optional<int> fontSize, fontWeight;
    std::optional<AssetGenImage> icon;
    std::optional<QMargins> padding;
    AppButtonSize size = AppButtonSize::max;
};

// Options of the icon variants.
struct IconButtonOptions {
    std::optional<AssetGenImage> hoverIcon, pressedIcon;
    std::optional<int> iconSize, iconWidth, iconHeight;
    std::optional<QMargins> padding;
    std::optional<QRgb> backgroundColor, hoverColor, highlightColor;
    std::optional<Corners> borderRadiusGeometry;
    std::optional<QString> tooltip;
    bool mirrorInRightToLeft = false;
};

class AppButton : public Pressable {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setShownText)
public:
    explicit AppButton(AppButtonConfig config, QWidget* parent = nullptr);

    // A new configuration for the same button; its pointer state stays.
    void setConfig(AppButtonConfig config);
    const AppButtonConfig& config() const { return config_; }
    // The configuration's text, none as empty.
    QString text() const { return config_.text.value_or(QString()); }
    // Kept by its key: a text of the catalogue follows a language switch.
    void setText(const UiText& text);
    void setShownText(const QString& text);

    // What is drawn now: the base fill, the state colour over it (none at rest), the picture.
    QColor baseFill() const;
    std::optional<QColor> stateOverlay() const;
    std::optional<AssetGenImage> currentIcon() const;
    QSize iconBox() const;
    // The picture as drawn now (mirrored when asked in a right-to-left layout).
    QPixmap shownPixmap() const;
    // The focus ring's colour and inset: white inside a strong fill, the accent's green on a
    // light or clear one, kept apart from an outline.
    QColor focusRingColor() const;
    double focusRingInset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static AppButton* primary(std::function<void()> onTap, const UiText& text,
                              const AppButtonOptions& options = {}, QWidget* parent = nullptr);
    static AppButton* grey(std::function<void()> onTap, const UiText& text,
                           QRgb textColor = Ui::kTextSecondary, QWidget* parent = nullptr);
    static AppButton* danger(std::function<void()> onTap, const UiText& text,
                             const AppButtonOptions& options = {}, QWidget* parent = nullptr);
    static AppButton* darkIconButton(const AssetGenImage& icon, std::function<void()> onTap,
                                     const IconButtonOptions& options = {},
                                     QWidget* parent = nullptr);
    // Disabled, transparent and still when there is no tap action.
    static AppButton* lightIconButton(const AssetGenImage& icon, std::function<void()> onTap,
                                      const IconButtonOptions& options = {},
                                      QWidget* parent = nullptr);
    static AppTextButton* textBlack(std::function<void()> onTap, const UiText& text,
                                    QWidget* parent = nullptr);
    static AppTextButton* textGrey(std::function<void()> onTap, const UiText& text,
                                   QWidget* parent = nullptr);
    static AppTextButton* textGreen(std::function<void()> onTap, const UiText& text,
                                    QWidget* parent = nullptr);
    static AppRadioButton* radio(std::function<void()> onTap, bool selected,
                                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A tooltip set again (a new language) is the configuration's from then on.
    void changeEvent(QEvent* event) override;
    // Space and Enter tap a focused button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply();
    QFont textFont() const;
    int textAdvance() const;
    AppButtonConfig config_;
    bool shownOnce_ = false;
};

// Flat buttons with fixed colour sets, 48 high.
namespace PButton {
AppButton* primary(std::function<void()> onPressed, QMargins padding, const UiText& text,
                   QWidget* parent = nullptr);
// A label inside a row whose own tap acts: no action of its own.
AppButton* primaryWithBorder(const UiText& text, QWidget* parent = nullptr);
AppButton* grey(std::function<void()> onPressed, const UiText& text, QWidget* parent = nullptr);
// A plain green text link, size 12, without insets.
AppTextButton* text(std::function<void()> onPressed, const UiText& text, QWidget* parent = nullptr);
}  // namespace PButton

}  // namespace qm::widgets
