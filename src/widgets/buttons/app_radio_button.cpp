#include "widgets/buttons/app_radio_button.h"

#include <QPainter>

#include "widgets/asset_gen_image.h"

namespace qm::widgets {

AppRadioButton::AppRadioButton(bool selected, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent), selected_(selected) {
    setOnTap(std::move(onTap));
    setFixedSize(16, 16);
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
    // A 20 x 20 picture overflowing the 16 x 16 box evenly.
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(-2, -2, 20, 20), currentPicture().pixmap());
}

}  // namespace qm::widgets

#include "moc_app_radio_button.cpp"
