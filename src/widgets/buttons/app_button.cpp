/*
 * Draws a push button from one AppButtonConfig and taps it from the keyboard. The factories fill a
 * configuration and pass it to the constructor, setConfig stores it, and apply() hands on what
 * Pressable and the layout need. Painting and size hints read config_ and the press state afresh
 * at each call and cache nothing, so a changed field shows once apply() has run. Texts go through
 * showText as well as config_, which is why the text factories call setText after construction.
 */
#include "widgets/buttons/app_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "widgets/app_theme.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"

namespace qm::widgets {

namespace {
// Counted by both sizeHint and paintEvent: with different gaps the hint would no longer fit the
// painted row.
constexpr int kIconTextGap = 12;
}

AppButton::AppButton(AppButtonConfig config, QWidget* parent) : Pressable(parent) {
    setConfig(std::move(config));
}

void AppButton::setConfig(AppButtonConfig config) {
    // The same words again (a new look) keep the key they are shown by.
    const bool newText = config.text != config_.text || !shownOnce_;
    // Both comparisons need the old config_, so they come before the move below. On the first call
    // shownOnce_ is still false, so both count as new whatever config_ holds.
    const bool newTip = config.tooltip != config_.tooltip || !shownOnce_;
    shownOnce_ = true;
    config_ = std::move(config);
    apply();
    // config_ already holds this string, so writing the same one through the text property ends at
    // setShownText's first test.
    if (config_.text && newText) showText(this, "text", *config_.text);
    if (config_.tooltip && newTip) showText(this, "toolTip", *config_.tooltip);
}

void AppButton::setText(const UiText& text) {
    showText(this, "text", text);
}

// The writer of the text property. An unset text equals no string, so even an empty string given
// to a button without text is stored, and sizeHint then adds the gap after an icon.
void AppButton::setShownText(const QString& text) {
    if (config_.text == text) return;
    config_.text = text;
    apply();
}

// Keeps config_ level with the widget, so the next setConfig compares its tooltip with the one now
// set. A button configured without a tooltip stays so in config_.
void AppButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTipChange && config_.tooltip) config_.tooltip = toolTip();
    Pressable::changeEvent(event);
}

// Must run after a change to config_ that affects the action, the focus or the size; it can be
// repeated freely, as it only sets values from config_.
void AppButton::apply() {
    setReacts(config_.enabled);
    // Copied, not moved: the focus policy below still tests config_.onTap, and config() gives it
    // to callers.
    setOnTap(config_.onTap);
    // Tab reaches a button that acts, a click does not take the focus from a field.
    setFocusPolicy(config_.tabStop && config_.enabled && config_.onTap ? Qt::TabFocus
                                                                       : Qt::NoFocus);
    // Only the width can stretch, and only with size max; the height is held to the hint in both
    // cases.
    setSizePolicy(config_.size == AppButtonSize::max ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QColor AppButton::baseFill() const {
    return Ui::color(config_.enabled ? config_.backgroundColor : config_.disabledBackgroundColor);
}

namespace {
// The accent and the destructive red are strong; the greys, the pale green and clear are not.
bool strongFill(const QColor& fill) {
    // Both tests must hold: opaque white has lightness 1.0 and is not strong, opaque black has 0
    // and is, and a fill of alpha 128 or less is not, however dark.
    return fill.alpha() > 128 && fill.lightnessF() < 0.75;
}
}  // namespace

QColor AppButton::focusRingColor() const {
    return strongFill(baseFill()) ? QColor(Qt::white) : Ui::color(Ui::kAccent);
}

double AppButton::focusRingInset() const {
    // Inside a strong fill or an outline the ring stands apart from the edge.
    return strongFill(baseFill()) || config_.borderColor ? 3 : 1;
}

// The colour paintEvent lays over the base fill, so a translucent one blends with it and an opaque
// one hides it. A disabled button gets none, whatever its press state.
std::optional<QColor> AppButton::stateOverlay() const {
    if (!config_.enabled) return std::nullopt;
    switch (pressState()) {
        case PressState::pressed:
            return Ui::color(config_.highlightColor);
        case PressState::hovered:
            return Ui::color(config_.hoverColor);
        case PressState::normal:
            break;
    }
    return std::nullopt;
}

// Falls back step by step: a pressed button without a pressedIcon shows the hoverIcon, and without
// that the plain icon.
std::optional<AssetGenImage> AppButton::currentIcon() const {
    switch (pressState()) {
        case PressState::pressed:
            if (config_.pressedIcon) return config_.pressedIcon;
            [[fallthrough]];
        case PressState::hovered:
            if (config_.hoverIcon) return config_.hoverIcon;
            [[fallthrough]];
        case PressState::normal:
            break;
    }
    return config_.icon;
}

// Each side is chosen by itself: its own width or height first, then iconSize, then 20. With
// iconSize 16 and iconHeight 24 the box is 16 x 24.
QSize AppButton::iconBox() const {
    return QSize(config_.iconWidth.value_or(config_.iconSize.value_or(20)),
                 config_.iconHeight.value_or(config_.iconSize.value_or(20)));
}

QPixmap AppButton::shownPixmap() const {
    const auto icon = currentIcon();
    if (!icon) return QPixmap();
    QPixmap pm = icon->pixmap();
    if (config_.mirrorInRightToLeft && layoutDirection() == Qt::RightToLeft && !pm.isNull())
        pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
    return pm;
}

QFont AppButton::textFont() const {
    QFont f = AppTheme::font();
    f.setPixelSize(config_.fontSize);
    if (config_.fontWeight) f.setWeight(QFont::Weight(*config_.fontWeight));
    return f;
}

int AppButton::textAdvance() const {
    // Rounded up, so a button as wide as its hint never cuts its text.
    return config_.text ? int(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(*config_.text)))
                        : 0;
}

// An icon of 20, a text 60 wide at size 14 and padding 13 give 20 + 12 + 60 = 92 by 20, grown to
// 118 x 46.
QSize AppButton::sizeHint() const {
    int w = 0, h = 0;
    if (config_.icon) {
        w += iconBox().width();
        h = iconBox().height();
    }
    if (config_.text) {
        if (config_.icon) w += kIconTextGap;
        w += textAdvance();
        // The text counts by its font size, not its line height: a text alone at size 14 with
        // padding 13 makes a button 40 high.
        h = std::max(h, config_.fontSize);
    }
    QSize s = QSize(w, h).grownBy(config_.padding);
    // A fixed height replaces the sum, padding included; the padding still narrows the content
    // area in paintEvent.
    if (config_.height) s.setHeight(*config_.height);
    return s;
}

void AppButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const Corners corners =
        config_.borderRadiusGeometry.value_or(Corners::all(config_.borderRadius));
    const QPainterPath path = roundedPath(box, corners);
    p.fillPath(path, baseFill());
    if (auto overlay = stateOverlay()) p.fillPath(path, *overlay);
    if (config_.borderColor) {
        p.setPen(QPen(Ui::color(*config_.borderColor), 1));
        // Moved in by half a pixel so that the 1 px line lies wholly inside the widget instead of
        // being cut in half at its edge.
        p.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), corners));
    }
    if (hasFocus()) {
        const double inset = focusRingInset();
        p.setPen(QPen(focusRingColor(), 2));
        p.drawPath(roundedPath(box.adjusted(inset, inset, -inset, -inset), corners));
    }

    // The content row, centred (or aligned) inside the padding.
    const QRect inner = rect().marginsRemoved(config_.padding);
    const auto icon = currentIcon();
    const QFontMetrics fm(textFont());
    // Capped at the inner width, so a long text alone starts at the left padding and is elided
    // rather than centred past both edges.
    const int textWidth = config_.text ? std::min(textAdvance(), inner.width()) : 0;
    const int contentWidth =
        (icon ? iconBox().width() : 0) + (icon && config_.text ? kIconTextGap : 0) + textWidth;
    int x = inner.left();
    // With 200 inside and a row 92 wide, centring moves x by 54 and right alignment by 108; with
    // neither flag the row stays at the left.
    if (config_.contentAlignment & Qt::AlignHCenter) x += (inner.width() - contentWidth) / 2;
    if (config_.contentAlignment & Qt::AlignRight) x += inner.width() - contentWidth;
    // Laid out left to right, then mirrored for right-to-left text: the icon leads the text.
    const bool mirrored = isRightToLeft();
    // QRect::right() is left + width - 1, hence the 1 here: in a button 100 wide, a rect at 10
    // with width 20 lands at 70, again 10 from the edge.
    const auto placed = [&](const QRect& r) {
        return mirrored ? QRect(width() - 1 - r.right(), r.top(), r.width(), r.height()) : r;
    };
    if (icon) {
        const QSize ib = iconBox();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // QRect::center() rounds down for an even height, and the 1 makes up for it: inside rows
        // 13 to 32 the centre is 22, and an icon 20 high starts at 22 - 10 + 1 = 13.
        p.drawPixmap(placed(QRect(QPoint(x, inner.center().y() - ib.height() / 2 + 1), ib)),
                     shownPixmap());
        x += ib.width() + (config_.text ? kIconTextGap : 0);
    }
    if (config_.text) {
        p.setFont(textFont());
        p.setPen(Ui::color(config_.textColor));
        // The text gets the room left after the icon and is elided to it. AlignLeading follows the
        // layout direction, so in a mirrored row the text keeps to the icon's side.
        p.drawText(placed(QRect(x, inner.top(), std::max(textWidth, inner.right() - x + 1),
                                inner.height())),
                   Qt::AlignLeading | Qt::AlignVCenter,
                   fm.elidedText(*config_.text, Qt::ElideRight, inner.right() - x + 1));
    }
}

AppButton* AppButton::primary(std::function<void()> onTap, const UiText& text,
                              const AppButtonOptions& o, QWidget* parent) {
    AppButtonConfig c;
    c.onTap = std::move(onTap);
    c.text = text.shown();
    c.enabled = o.enabled;
    c.size = o.size;
    c.icon = o.icon;
    if (o.borderRadius) c.borderRadius = *o.borderRadius;
    c.borderRadiusGeometry = o.borderRadiusGeometry;
    if (o.fontSize) c.fontSize = *o.fontSize;
    c.fontWeight = o.fontWeight;
    if (o.padding) c.padding = *o.padding;
    auto* made = new AppButton(std::move(c), parent);
    // Comes after construction, which knows only the plain string: this call passes the UiText
    // itself, so that a catalogue text can follow a language switch.
    made->setText(text);
    return made;
}

AppButton* AppButton::grey(std::function<void()> onTap, const UiText& text, QRgb textColor,
                           QWidget* parent) {
    AppButtonConfig c;
    c.onTap = std::move(onTap);
    c.text = text.shown();
    c.textColor = textColor;
    c.fontWeight = 700;
    c.backgroundColor = Ui::kFill;
    c.hoverColor = Ui::kFillHover;
    c.highlightColor = Ui::kFillPressed;
    auto* made = new AppButton(std::move(c), parent);
    made->setText(text);
    return made;
}

// Takes enabled, size, fontSize and padding from the options; the icon, radius and weight fields
// are not read here.
AppButton* AppButton::danger(std::function<void()> onTap, const UiText& text,
                             const AppButtonOptions& o, QWidget* parent) {
    AppButtonConfig c;
    c.onTap = std::move(onTap);
    c.text = text.shown();
    c.enabled = o.enabled;
    c.size = o.size;
    if (o.fontSize) c.fontSize = *o.fontSize;
    if (o.padding) c.padding = *o.padding;
    c.backgroundColor = Ui::kDestructive;
    c.disabledBackgroundColor = Ui::kDestructiveDisabled;
    c.hoverColor = Ui::kDestructiveHover;
    c.highlightColor = Ui::kDestructivePressed;
    auto* made = new AppButton(std::move(c), parent);
    made->setText(text);
    return made;
}

namespace {
// The part both icon variants share; each then sets its own three state colours.
AppButtonConfig iconConfig(const AssetGenImage& icon, std::function<void()> onTap,
                           const IconButtonOptions& o) {
    AppButtonConfig c;
    c.icon = icon;
    c.hoverIcon = o.hoverIcon;
    c.pressedIcon = o.pressedIcon;
    c.iconSize = o.iconSize;
    c.iconWidth = o.iconWidth;
    c.iconHeight = o.iconHeight;
    // With the default 20 x 20 icon this padding makes a button 28 x 28.
    c.padding = o.padding.value_or(QMargins(4, 4, 4, 4));
    c.size = AppButtonSize::min;
    c.borderRadius = 2;
    c.borderRadiusGeometry = o.borderRadiusGeometry;
    c.disabledBackgroundColor = Ui::kTransparent;
    c.tooltip = o.tooltip;
    c.mirrorInRightToLeft = o.mirrorInRightToLeft;
    c.onTap = std::move(onTap);
    return c;
}
}  // namespace

// Stays enabled without a tap action, so it still shows its state colours, but apply() then gives
// it no Tab stop.
AppButton* AppButton::darkIconButton(const AssetGenImage& icon, std::function<void()> onTap,
                                     const IconButtonOptions& o, QWidget* parent) {
    AppButtonConfig c = iconConfig(icon, std::move(onTap), o);
    c.backgroundColor = o.backgroundColor.value_or(Ui::kTransparent);
    c.hoverColor = o.hoverColor.value_or(Ui::kFillPressed);
    c.highlightColor = o.highlightColor.value_or(Ui::kFillPressedDark);
    return new AppButton(std::move(c), parent);
}

AppButton* AppButton::lightIconButton(const AssetGenImage& icon, std::function<void()> onTap,
                                      const IconButtonOptions& o, QWidget* parent) {
    AppButtonConfig c = iconConfig(icon, std::move(onTap), o);
    // Tests c.onTap because the parameter has already been moved into the configuration. The
    // colours in the options are not read in this variant.
    c.enabled = bool(c.onTap);
    c.backgroundColor = Ui::kTransparent;
    c.hoverColor = Ui::kFill;
    c.highlightColor = Ui::kFillHover;
    return new AppButton(std::move(c), parent);
}

AppTextButton* AppButton::textBlack(std::function<void()> onTap, const UiText& text,
                                    QWidget* parent) {
    return new AppTextButton(text, std::move(onTap), AppTextButtonType::black, QMargins(), parent);
}
AppTextButton* AppButton::textGrey(std::function<void()> onTap, const UiText& text,
                                   QWidget* parent) {
    return new AppTextButton(text, std::move(onTap), AppTextButtonType::grey, QMargins(4, 2, 4, 2),
                             parent);
}
AppTextButton* AppButton::textGreen(std::function<void()> onTap, const UiText& text,
                                    QWidget* parent) {
    return new AppTextButton(text, std::move(onTap), AppTextButtonType::green, QMargins(4, 2, 4, 2),
                             parent);
}
AppRadioButton* AppButton::radio(std::function<void()> onTap, bool selected, QWidget* parent) {
    return new AppRadioButton(selected, std::move(onTap), parent);
}

namespace PButton {

AppButton* primary(std::function<void()> onPressed, QMargins padding, const UiText& text,
                   QWidget* parent) {
    AppButtonConfig c;
    c.text = text.shown();
    // Must be read before the move on the next line, since a moved-from std::function has no
    // dependable value.
    c.enabled = bool(onPressed);
    c.onTap = std::move(onPressed);
    c.padding = padding;
    c.height = 48;
    c.size = AppButtonSize::min;
    auto* made = new AppButton(std::move(c), parent);
    made->setText(text);
    return made;
}

AppButton* primaryWithBorder(const UiText& text, QWidget* parent) {
    AppButtonConfig c;
    c.text = text.shown();
    c.enabled = false;
    c.textColor = Ui::kAccent;
    c.backgroundColor = Ui::kAccentPale;
    // The button is always disabled, so this is the fill that gets painted; the pale background
    // above is set to match.
    c.disabledBackgroundColor = Ui::kAccentPale;
    c.borderColor = Ui::kAccent;
    c.height = 48;
    c.size = AppButtonSize::min;
    auto* button = new AppButton(std::move(c), parent);
    button->setText(text);
    // A label: the row around it takes the pointer.
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

AppButton* grey(std::function<void()> onPressed, const UiText& text, QWidget* parent) {
    AppButtonConfig c;
    c.text = text.shown();
    c.enabled = bool(onPressed);
    c.onTap = std::move(onPressed);
    c.textColor = Ui::kTextSecondary;
    c.backgroundColor = Ui::kFill;
    c.disabledBackgroundColor = Ui::kFill;
    c.hoverColor = Ui::kFillSoftHover;
    c.highlightColor = Ui::kFillPressed;
    // Drawn after the state colour, so the outline keeps this colour while hovered or pressed;
    // having one also sets the focus ring 3 px in.
    c.borderColor = Ui::kFill;
    c.borderRadius = 6;
    c.height = 48;
    auto* made = new AppButton(std::move(c), parent);
    made->setText(text);
    return made;
}

AppTextButton* text(std::function<void()> onPressed, const UiText& label, QWidget* parent) {
    return new AppTextButton(label, std::move(onPressed), AppTextButtonType::green, QMargins(),
                             parent);
}

}  // namespace PButton

void AppButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && reacts()) {
        // A held key taps once: its repeats are accepted without acting, so they do not reach the
        // parent widget either.
        if (!event->isAutoRepeat()) tapped();
        event->accept();
        return;
    }
    Pressable::keyPressEvent(event);
}

}  // namespace qm::widgets

#include "moc_app_button.cpp"
