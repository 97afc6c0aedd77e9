/*
 * Form choices drawn by hand or composed from smaller widgets: a radio with its label, a toggle
 * button with an icon or glyph, a strip of icon tabs, and a slider thumb painter. A tap runs the
 * callback the owner gave, and the owner answers through setGroupValue, setActive, setTabs or
 * setSelectedIndex, which store the new state and refresh the look. The tab strip alone moves
 * something before that answer: its indicator. Painting reads the stored state through small
 * helpers such as look() and tabRect(), so drawing, tooltips and hit tests agree.
 */
#include "widgets/forms/form_choices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "widgets/app_theme.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

FormRadio::FormRadio(const UiText& title, QVariant value, QVariant groupValue,
                     std::function<void(std::optional<QVariant>)> onChanged, QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      groupValue_(std::move(groupValue)),
      onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The circle itself reports only while not selected.
    circle_ = new AppRadioButton(
        selected(),
        [this] {
            // A tap on the circle reports the plain value, while a tap on the row may also report
            // nullopt, so callers must handle both.
            if (!selected() && onChanged_) onChanged_(value_);
        },
        this);
    row->addWidget(circle_);
    label_ = newLabel(title, this);
    QFont f = AppTheme::textStyle(TextRole::titleMedium).font();
    f.setPixelSize(12);
    label_->setFont(f);
    row->addWidget(label_);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The circle and the row round it are said by the title beside it.
    showText(circle_, "accessibleName", title);
    // The action given for assistive technology goes through the circle's click, not through
    // mouseReleaseEvent, so it does not take the path that reports nullopt.
    setAccessibleRole(this, QAccessible::RadioButton, [this] { circle_->click(); });
    showText(this, "accessibleName", title);
}

// The value is stored before the circle is told, because selected() compares against groupValue_.
// onChanged_ is not called here, so an owner may call this from inside its own callback without a
// loop.
void FormRadio::setGroupValue(QVariant groupValue) {
    groupValue_ = std::move(groupValue);
    circle_->setSelected(selected());
}

// Takes clicks on the label and the gaps, since a QLabel lets plain mouse events through to its
// parent. A release dragged off the row cancels the tap. Nothing is selected here: the circle
// changes when the owner calls setGroupValue.
void FormRadio::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (onChanged_) onChanged_(selected() ? std::nullopt : std::optional(value_));
}

// Adding the radios to the layout makes the group their parent, so they are deleted with it. The
// stretch at the end takes spare width and keeps the radios together at the start edge.
QWidget* formRadioGroup(const std::vector<FormRadio*>& children, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(22);
    for (FormRadio* r : children) row->addWidget(r);
    row->addStretch(1);
    return group;
}

FormSelectButton::FormSelectButton(bool isActive, std::function<void()> onTap, Icons icons,
                                   QWidget* parent)
    : Pressable(parent), active_(isActive), icons_(std::move(icons)) {
    // A Tab stop: Space or Enter taps it as a click does.
    KeyStop::install(this, [this] { tapped(); });
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// While the button is active, enter and leave do not touch hovered_, so it can still hold the
// value from before activation. That is why it is cleared on the way back to inactive.
void FormSelectButton::setActive(bool active) {
    // Made inactive again it looks normal until the pointer comes in anew.
    if (active_ && !active) hovered_ = false;
    active_ = active;
    update();
}

// The order sets the priority: active hides pressed, and pressed hides hover. Fill, border and
// icon all ask here, so they cannot show different states at once.
SelectButtonLook FormSelectButton::look() const {
    if (active_) return SelectButtonLook::active;
    if (pressState() == PressState::pressed) return SelectButtonLook::pressed;
    if (hovered_) return SelectButtonLook::hover;
    return SelectButtonLook::normal;
}

QColor FormSelectButton::background() const {
    switch (look()) {
        case SelectButtonLook::active:
            return Ui::color(Ui::kAccentPale);
        case SelectButtonLook::pressed:
            return Ui::color(Ui::kFillPressed);
        case SelectButtonLook::hover:
            return Ui::color(Ui::kFillHover);
        case SelectButtonLook::normal:
            break;
    }
    return Ui::color(Ui::kFill);
}

QColor FormSelectButton::border() const {
    switch (look()) {
        case SelectButtonLook::active:
            return Ui::color(Ui::kAccent);
        case SelectButtonLook::pressed:
        case SelectButtonLook::hover:
            return Ui::color(Ui::kBorderHover);
        case SelectButtonLook::normal:
            break;
    }
    return Ui::color(Ui::kBorder);
}

// Hover and pressed pictures are optional and fall back to the plain icon; activeIcon has no
// fallback. The reference points into icons_, so it must not outlive the button.
const AssetGenImage& FormSelectButton::shownIcon() const {
    switch (look()) {
        case SelectButtonLook::active:
            return icons_.activeIcon;
        case SelectButtonLook::pressed:
            return icons_.pressedIcon ? *icons_.pressedIcon : icons_.icon;
        case SelectButtonLook::hover:
            return icons_.hoverIcon ? *icons_.hoverIcon : icons_.icon;
        case SelectButtonLook::normal:
            break;
    }
    return icons_.icon;
}

QSize FormSelectButton::sizeHint() const {
    // 16 for the icon with 24 at each side and 6 above and below, which makes 64 by 28. The fixed
    // size policy holds layouts to it.
    return QSize(24 + 16 + 24, 6 + 16 + 6);
}

void FormSelectButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1 px outline on pixel centres, so its straight edges
    // stay sharp under antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(roundedPath(box, Corners::all(4)), background());
    p.setPen(QPen(border(), 1));
    p.drawPath(roundedPath(box, Corners::all(4)));
    const AssetGenImage& icon = shownIcon();
    // The glyph is drawn only when the icon for the current look has no path, so a picture wins
    // where both are given.
    if (icon.path.isEmpty() && !icons_.glyph.isEmpty()) {
        p.setFont(icons_.glyphFont);
        p.setPen(look() == SelectButtonLook::active ? Ui::color(Ui::kAccent)
                                                    : Ui::color(Ui::kText));
        p.drawText(rect(), Qt::AlignCenter, icons_.glyph);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // QRect::center() rounds down: at 64 by 28 it is (31, 13), so the picture starts at (23,
        // 5).
        p.drawPixmap(QRect(rect().center() - QPoint(8, 8), QSize(16, 16)), icon.pixmap());
    }
    if (hasFocus()) paintToggleFocusRing(p, QRectF(rect()), 4);
}

void FormSelectButton::enterEvent(QEnterEvent* event) {
    // Hover is not recorded while active. The base class still gets the event for its own
    // handling.
    if (!active_) hovered_ = true;
    Pressable::enterEvent(event);
    update();
}

void FormSelectButton::leaveEvent(QEvent* event) {
    if (!active_) hovered_ = false;
    Pressable::leaveEvent(event);
    update();
}

FormTabsSelector::FormTabsSelector(std::vector<FormTabItemModel> tabs, int selectedIndex,
                                   std::function<void(int)> onTap, int height, QWidget* parent)
    : QWidget(parent),
      tabs_(std::move(tabs)),
      selected_(selectedIndex),
      indicator_(selectedIndex),
      onTap_(std::move(onTap)) {
    setFixedHeight(height);
    // 32 for each tab plus the 2 px inset at both ends: three tabs need at least 100.
    setMinimumWidth(int(tabs_.size()) * 32 + 4);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::PageTabList);
}

void FormTabsSelector::setTabs(std::vector<FormTabItemModel> tabs, int selectedIndex) {
    tabs_ = std::move(tabs);
    setSelectedIndex(selectedIndex);
}

// Sets the picture and the indicator together, so an owner that refuses a tap can pass the old
// index to bring the indicator back. The index is not checked: one outside the tabs, such as -1,
// shows no indicator and no selected picture.
void FormTabsSelector::setSelectedIndex(int index) {
    selected_ = index;
    indicator_ = index;
    update();
}

// The start is computed from the fractional width, so rounding does not add up from tab to tab. At
// a width of 104 with three tabs the inner width is 100 and w is 33.33: the tabs start at 2, 35
// and 68, each 33 wide, and the last inner pixel belongs to none. Without tabs the early return
// avoids a division by zero.
QRect FormTabsSelector::tabRect(int index) const {
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    if (tabs_.empty()) return inner;
    const double w = double(inner.width()) / double(tabs_.size());
    return QRect(inner.left() + int(w * index), inner.top(), int(w), inner.height());
}

bool FormTabsSelector::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Each tab its own tip; between tabs, or a tab without one, the widget's own.
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < int(tabs_.size()); ++i) {
            if (!tabRect(i).contains(help->pos()) || tabs_[size_t(i)].tooltip.shown().isEmpty())
                continue;
            // Passing the tab's rectangle makes Qt hide the tip once the pointer leaves that tab,
            // so a neighbour can show its own.
            QToolTip::showText(help->globalPos(), tabs_[size_t(i)].tooltip.shown(), this,
                               tabRect(i));
            return true;
        }
    }
    return QWidget::event(event);
}

void FormTabsSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(roundedPath(box, Corners::all(4)), Ui::color(Ui::kFill));
    p.setPen(QPen(Ui::color(Ui::kBorder), 1));
    p.drawPath(roundedPath(box, Corners::all(4)));
    if (indicator_ >= 0 && indicator_ < int(tabs_.size()))
        p.fillPath(roundedPath(QRectF(tabRect(indicator_)), Corners::all(2)), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < int(tabs_.size()); ++i) {
        const auto& tab = tabs_[size_t(i)];
        // The picture follows selected_, not indicator_, so between a tap and the owner's answer
        // the white box can stand under a tab still drawn with its plain icon.
        const QPixmap pm = (i == selected_ ? tab.selectedIcon : tab.icon).pixmap();
        // Leaves 4 px above and below in low strips: a height of 24 gives the full 16, a height of
        // 20 gives 12.
        const int side = std::min(16, height() - 8);
        p.drawPixmap(QRect(tabRect(i).center() - QPoint(side / 2, side / 2), QSize(side, side)),
                     pm);
    }
}

// The tab under the release counts, not the one under the press. A tap on the tab already selected
// is reported too.
void FormTabsSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < int(tabs_.size()); ++i) {
        if (!tabRect(i).contains(event->position().toPoint())) continue;
        // The indicator follows the tap; the pictures follow the owner.
        indicator_ = i;
        update();
        if (onTap_) onTap_(i);
        // Nothing reads tabs_ after the callback, which may have replaced it through setTabs.
        return;
    }
}

namespace CommonSliderThumbShape {

// Larger than the drawn thumb, which is 19.6 across, so there is empty room around it.
QSize preferredSize() {
    return QSize(40, 40);
}

// Three discs from the largest to the smallest, each covering the middle of the one before: a ring
// 1.8 wide, a white gap of 4.5 and a dot 7 across. Another order would hide the smaller ones. Save
// and restore keep the caller's pen and brush.
void paint(QPainter& painter, QPointF center) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ui::color(Ui::kAccent));
    painter.drawEllipse(center, 9.8, 9.8);
    painter.setBrush(Qt::white);
    painter.drawEllipse(center, 8, 8);
    painter.setBrush(Ui::color(Ui::kAccent));
    painter.drawEllipse(center, 3.5, 3.5);
    painter.restore();
}

}  // namespace CommonSliderThumbShape

}  // namespace qm::widgets

#include "moc_form_choices.cpp"
