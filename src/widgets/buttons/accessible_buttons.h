#pragma once
// What assistive technology is told of the program's own buttons, which draw themselves and
// so have no interface of Qt's: a push button (a link for the text buttons, a check box for
// the style toggles, a radio button for the round ones) named by the text it shows, else by
// its tooltip; a switch is a check box, checked while on; any other view Space or Enter acts
// on (a KeyStop) is a button (a combo box for the dropdowns) named by the words it shows. The
// name is read when asked, so it is always the current language's.

#include <QAccessible>
#include <QString>
#include <functional>

class QWidget;

namespace qm::widgets {

// Registers the interfaces with Qt; the program's start-up calls it once.
void installAccessibleButtons();

// The name a button of the program gives: its accessible name when one was set, its shown
// text, else its tooltip.
QString accessibleButtonName(const QWidget* button);

// The words a view shows in its labels, in their order, joined by spaces.
QString shownWords(const QWidget* view);

// Tells assistive technology what a view of the program's own that draws itself is (a button,
// a button that opens a menu, the label's canvas) and what its press does, where it has one.
// It is named by its accessible name, else by the words it shows, else by its tooltip.
void setAccessibleRole(QWidget* view, QAccessible::Role role, std::function<void()> press = {});

}  // namespace qm::widgets
