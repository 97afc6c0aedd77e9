/*
 * Draws an on/off switch in three styles and slides it between its two states. Clicks and keys end
 * in toggle, which reports the wanted value through onChanged and changes nothing itself. setValue
 * changes config_.value at once, then the animation moves position_ after it, repainting at each
 * step. paintEvent places the knob and blends the track from position_, so the picture trails the
 * value while the animation runs.
 */
#include "widgets/forms/adaptive_switch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "widgets/helpers/key_stop.h"
#include "widgets/style/painting.h"

namespace qm::widgets {

namespace {
// The rounded switch's own size, scaled down to the box's height.
constexpr double kRoundedWidth = 51, kRoundedHeight = 31;
}  // namespace

// position_ reads config_ because the parameter has been moved from by then; this needs config_
// declared before position_.
AdaptiveSwitch::AdaptiveSwitch(AdaptiveSwitchConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), position_(config_.value ? 1 : 0) {
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(config_.durationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
    setCursor(config_.state == AdaptiveSwitchState::normal ? Qt::PointingHandCursor
                                                           : Qt::ArrowCursor);
    setFixedSize(sizeHint());
    // A Tab stop like every control a click reaches: Space or Enter turns it over.
    if (config_.state == AdaptiveSwitchState::normal) KeyStop::install(this, [this] { toggle(); });
}

QSize AdaptiveSwitch::sizeHint() const {
    if (config_.style == AdaptiveSwitchStyle::box) return QSize(44, config_.height);
    // At height 28 the scale is 28/31, so the width is 46.06, rounded up to 47; from height 31 on
    // it stays 51.
    const double scale = std::min(1.0, config_.height / kRoundedHeight);
    return QSize(int(std::ceil(kRoundedWidth * scale)), config_.height);
}

// Doesn't call onChanged, so an owner can call it from that callback without a loop.
void AdaptiveSwitch::setValue(bool value) {
    if (value == config_.value) return;
    config_.value = value;
    animation_->stop();
    // Starting from the drawn position keeps a change made in mid-slide from jumping.
    animation_->setStartValue(position_);
    animation_->setEndValue(value ? 1.0 : 0.0);
    animation_->start();
}

QColor AdaptiveSwitch::trackColor() const {
    return Ui::color(config_.value ? config_.activeColor : config_.inactiveColor);
}

void AdaptiveSwitch::toggle() {
    if (config_.state != AdaptiveSwitchState::normal) return;
    if (config_.onChanged) config_.onChanged(!config_.value);
}

void AdaptiveSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isRightToLeft()) {
        // Mirrored whole: the knob rests at the start side and the box sits at the end.
        p.translate(width(), 0);
        // Applied after the translation, this sends x to width() - x; in the other order the
        // drawing would land outside the widget.
        p.scale(-1, 1);
    }
    const QColor on = Ui::color(config_.activeColor), off = Ui::color(config_.inactiveColor);
    // Blends from off at 0 to on at 1; alpha is not carried over, so the track is opaque.
    const auto mix = [&](double t) {
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                off.greenF() + (on.greenF() - off.greenF()) * t,
                                off.blueF() + (on.blueF() - off.blueF()) * t);
    };
    const QColor track = mix(position_);
    // Scaled down (never up) to the box, aligned centre-right; the box style fills the widget.
    const double scale = std::min(1.0, config_.height / kRoundedHeight);
    const QSizeF s(kRoundedWidth * scale, kRoundedHeight * scale);
    QRectF box =
        config_.style == AdaptiveSwitchStyle::box
            ? QRectF(rect())
            : QRectF(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    if (hasFocus()) {
        // The ring round the track with a white gap inside it: an "on" track is the accent too.
        const double radius = config_.style == AdaptiveSwitchStyle::box ? 5 : box.height() / 2;
        paintFocusRing(p, box, radius);
        box.adjust(3, 3, -3, -3);
    }
    if (config_.style == AdaptiveSwitchStyle::box) {
        p.fillPath(roundedPath(box, Corners::all(4)), track);
        // The knob narrows with the box when the focus ring shrinks it: at height 28, 20 becomes
        // 20 * 22 / 28, about 15.7.
        const double w = 20 * box.height() / height();
        const QRectF knob(box.left() + 2 + position_ * (box.width() - 4 - w), box.top() + 2, w,
                          box.height() - 4);
        p.fillPath(roundedPath(knob, Corners::all(3)), Qt::white);
        return;
    }
    const double r = box.height() / 2;
    if (config_.style == AdaptiveSwitchStyle::standard) {
        const QRectF bar = box.adjusted(r * 0.4, r * 0.45, -r * 0.4, -r * 0.45);
        p.fillPath(roundedPath(bar, Corners::all(bar.height() / 2)), track);
        const QPointF c(box.left() + r + position_ * (box.width() - 2 * r), box.center().y());
        // The knob's colour follows the value and switches at once, while the track fades.
        p.setBrush(config_.value ? on : QColor(Qt::white));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawEllipse(c, r * 0.85, r * 0.85);
        return;
    }
    p.fillPath(roundedPath(box, Corners::all(r)), track);
    // The gap round the knob is 2 at full size and shrinks with the track: at box height 28 it is
    // about 1.8.
    const double knobR = r - 2 * (box.height() / kRoundedHeight);
    const QPointF c(box.left() + r + position_ * (box.width() - 2 * r), box.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(c + QPointF(0, 1), knobR, knobR);
    p.setBrush(Qt::white);
    p.drawEllipse(c, knobR, knobR);
}

void AdaptiveSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the widget does nothing, so a press can be cancelled by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

}  // namespace qm::widgets

#include "moc_adaptive_switch.cpp"
