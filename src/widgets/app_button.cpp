/*
 * Builds three icons that match the layout direction and shows one of them according to two flags,
 * hovered and down. The mouse handlers set a flag, call refresh() and then pass the event to
 * QToolButton; a change of layout direction rebuilds the icons from the kept pictures. A factory
 * makes such a button and ties a callback to its click.
 */
#include "widgets/app_button.h"

#include <QEnterEvent>
#include <QImage>
#include <QTransform>

namespace qm::widgets {

namespace {
// Pictures of arrows point the other way in right-to-left layouts.
QIcon iconOf(const AssetGenImage& image, bool mirrored) {
    QPixmap pm = image.pixmap();
    // Flips left to right only; the rows keep their place. A null pixmap is left as it is.
    if (mirrored && !pm.isNull()) pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
    return QIcon(pm);
}
}  // namespace

IconButton::IconButton(const AssetGenImage& icon, const AssetGenImage& hoverIcon,
                       const AssetGenImage& pressedIcon, QWidget* parent)
    : QToolButton(parent), icon_(icon), hoverIcon_(hoverIcon), pressedIcon_(pressedIcon) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(24, 24));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    loadIcons();
}

// Starts from the kept, unmirrored pictures, so changing the direction back and forth does not add
// one flip to another.
void IconButton::loadIcons() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    normal_ = iconOf(icon_, rtl);
    hover_ = iconOf(hoverIcon_, rtl);
    pressed_ = iconOf(pressedIcon_, rtl);
    refresh();
}

void IconButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) loadIcons();
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    refresh();
    QToolButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    refresh();
    QToolButton::leaveEvent(event);
}

void IconButton::mousePressEvent(QMouseEvent* event) {
    down_ = true;
    refresh();
    QToolButton::mousePressEvent(event);
}

void IconButton::mouseReleaseEvent(QMouseEvent* event) {
    down_ = false;
    // The picture is put back before the base class handles the release, since clicked() is
    // emitted there and runs the callback.
    refresh();
    QToolButton::mouseReleaseEvent(event);
}

void IconButton::refresh() {
    // Down wins over hovered: a release with the pointer still over the button goes from the
    // pressed picture to the hover one.
    setIcon(down_ ? pressed_ : hovered_ ? hover_ : normal_);
}

namespace AppButton {

IconButton* darkIconButton(const AssetGenImage& icon, std::function<void()> onPressed,
                           const AssetGenImage* hoverIcon, const AssetGenImage* pressedIcon,
                           QWidget* parent) {
    auto* button = new IconButton(icon, hoverIcon ? *hoverIcon : icon,
                                  pressedIcon ? *pressedIcon : icon, parent);
    // The button is also the connection's context, so the callback goes when the button does. An
    // empty callback is allowed and makes the click do nothing.
    QObject::connect(button, &QToolButton::clicked, button, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
    return button;
}

}  // namespace AppButton

}  // namespace qm::widgets
