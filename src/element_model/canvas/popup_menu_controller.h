#pragma once
// Holds the popup menu a canvas shows, or none, and tells the menu view to close.

#include <QObject>
#include <QPointer>

namespace qm::model {

class PopupMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The open menu's view; none when no menu is shown.
    QObject* menu() const { return menu_; }
    void showMenu(QObject* menu);
    // Clears the menu and notifies even when none was shown, so a stale view closes too.
    void hideMenu();

signals:
    void changed();

private:
    QPointer<QObject> menu_;
};

}  // namespace qm::model
