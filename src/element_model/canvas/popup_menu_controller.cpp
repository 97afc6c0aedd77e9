/*
 * Stores the menu before emitting changed(), so a slot that reads menu() sees the new value.
 */
#include "element_model/canvas/popup_menu_controller.h"

namespace qm::model {

void PopupMenuController::showMenu(QObject* menu) {
    menu_ = menu;
    emit changed();
}

void PopupMenuController::hideMenu() {
    menu_ = nullptr;
    emit changed();
}

}  // namespace qm::model

#include "moc_popup_menu_controller.cpp"
