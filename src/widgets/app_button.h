#pragma once
// Icon buttons that swap their picture while hovered and pressed.

#include <QIcon>
#include <QToolButton>
#include <functional>

#include "widgets/asset_gen_image.h"

namespace qm::widgets {

class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const AssetGenImage& icon, const AssetGenImage& hoverIcon,
               const AssetGenImage& pressedIcon, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadIcons();
    void refresh();
    AssetGenImage icon_, hoverIcon_, pressedIcon_;
    QIcon normal_, hover_, pressed_;
    bool hovered_ = false;
    bool down_ = false;
};

namespace AppButton {
// The dark icon button: the icon on a transparent ground; hover and pressed pictures default
// to the icon itself.
IconButton* darkIconButton(const AssetGenImage& icon, std::function<void()> onPressed,
                           const AssetGenImage* hoverIcon = nullptr,
                           const AssetGenImage* pressedIcon = nullptr, QWidget* parent = nullptr);
}  // namespace AppButton

}  // namespace qm::widgets
