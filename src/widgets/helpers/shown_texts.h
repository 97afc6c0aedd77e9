#pragma once
// The texts views show, reached all at once: a language change tells each of them again in
// the new language, in every window, dialog, menu and tooltip, whether the view is on show or
// waiting behind another page. Views keep their state; nothing is built anew.
//
// Read: the texts of Qt's own views (labels, buttons, tab titles, group and menu titles,
// placeholder texts, combo box entries, actions), every view's tooltip, status tip and
// accessible name, and on a view of our own the properties its class names in the class
// information "shownTexts" (comma-separated), in place of its base class's. What a person
// types (line edits, text edits, spin boxes) is never touched.

#include <QEvent>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace qm::widgets {

// The text in the new language, or none to keep it as it is.
using TextTeller = std::function<std::optional<QString>(const QString& shown)>;

// Sent to every view during the walk: a view that keeps texts apart from its properties (the
// entries of a menu it opens) tells them again with it.
class RetellEvent : public QEvent {
public:
    explicit RetellEvent(const TextTeller& tell) : QEvent(kind()), tell_(tell) {}
    static QEvent::Type kind();
    // Tells the text again in place; false when it stays.
    bool retell(QString& text) const;

private:
    const TextTeller& tell_;
};

// Passes every shown text of every view of the program through `tell` and repaints the views,
// so texts a view draws itself from its source text follow too.
void retellShownTexts(const TextTeller& tell);

// The view shows the user's own words (a name, a file): its texts stay as they are.
void keepOwnTexts(QWidget* view);

}  // namespace qm::widgets
