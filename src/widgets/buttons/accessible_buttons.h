#pragma once
// What assistive technology is told of the program's own buttons, which draw themselves and
// so have no interface of Qt's: a push button (a link for the text buttons, a check box for
// the style toggles, a radio button for the round ones) named by the text it shows, else by
// its tooltip. The name is read when asked, so it is always the current language's.

#include <QString>

class QWidget;

namespace qm::widgets {

// Registers the interfaces with Qt; the program's start-up calls it once.
void installAccessibleButtons();

// The name a button of the program gives: its accessible name when one was set, its shown
// text, else its tooltip.
QString accessibleButtonName(const QWidget* button);

}  // namespace qm::widgets
