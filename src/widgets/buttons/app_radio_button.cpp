/*
 * Shows one of three radio pictures and calls the tap action on a click or key. A tap leaves
 * selected_ alone; the owner answers it with setSelected, which only stores and repaints, so it
 * can be called from inside the action.
 */
#include "widgets/buttons/app_radio_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "widgets/asset_gen_image.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

AppRadioButton::AppRadioButton(bool selected, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent), selected_(selected) {
    // Tests onTap before the next line moves it away.
    setFocusPolicy(onTap ? Qt::TabFocus : Qt::NoFocus);
    setOnTap(std::move(onTap));
    setFixedSize(kSide, kSide);
}

void AppRadioButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

const AssetGenImage& AppRadioButton::currentPicture() const {
    if (selected_) return Assets::radioSelected;
    return pressState() == PressState::normal ? Assets::radioUnselected : Assets::radioHover;
}

void AppRadioButton::paintEvent(QPaintEvent*) {
    // The 20 x 20 picture centred; the focus ring stands round it, clear of its edge.
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(2, 2, 20, 20), currentPicture().pixmap());
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Ui::color(Ui::kAccent), 1.5));
        p.setBrush(Qt::NoBrush);
        // Half the 1.5 pen is 0.75, so the ring covers 0 to 1.5 from the edge, leaving 0.5 before
        // the picture at 2.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void AppRadioButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && onTap_) {
        onTap_();
        return;
    }
    Pressable::keyPressEvent(event);
}

}  // namespace qm::widgets

#include "moc_app_radio_button.cpp"
