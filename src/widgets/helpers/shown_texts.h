#pragma once
// How a view follows a language switch. The switch sends QEvent::LanguageChange once to each
// window without a parent; Qt passes it down to every child, so each view gets it once. A view
// keeps the keys of the texts it shows (l10n::UiText) and sets them again when it comes:
// showText() and onLanguageChange() do that for it, or a view of its own does it in its
// changeEvent(). A text that was never the catalogue's is never touched. After the texts are
// set again, the view lays itself out anew, as after a start in that language.

#include <QString>
#include <functional>

#include "l10n/ui_text.h"

class QCheckBox;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

namespace qm::widgets {

using l10n::UiText;

// Shows `text` in the string property of `view` now, and again in the new language after each
// switch for as long as the property still shows it: a text set since by other means is left
// as it is. `view` is a widget or belongs to one (an action of a menu).
void showText(QObject* view, const char* property, const UiText& text);

// Calls `apply` now and again after each switch while `owner` lives: texts kept elsewhere than
// a property (entries of a list, tab titles, texts a view draws itself).
void onLanguageChange(QObject* owner, std::function<void()> apply);
// The same, without the first call.
void afterLanguageChange(QObject* owner, std::function<void()> apply);

// Qt's views showing a kept text.
QLabel* newLabel(const UiText& text, QWidget* parent = nullptr);
QPushButton* newPushButton(const UiText& text, QWidget* parent = nullptr);
QCheckBox* newCheckBox(const UiText& text, QWidget* parent = nullptr);

// Tells every window the language has changed: one LanguageChange to each window without a
// parent, and none of those Qt posts itself when its translators change.
void announceLanguageChange();

}  // namespace qm::widgets
