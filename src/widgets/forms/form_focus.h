#pragma once
// Which form fields hold the keyboard focus, and taking the focus away. The editor's
// shortcuts pause while a form field has the caret, so typing a letter edits the text and not
// the label; FocusActions spares the nodes of the shortcut listeners when it clears focus.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace qm::widgets {

class FormFocusNodeManager {
public:
    static FormFocusNodeManager& instance();

    // Appends the node unless it is listed already.
    void registerFocusNode(QWidget* node);
    void unregisterFocusNode(QWidget* node);
    // True when a listed node has the focus or the focus lies inside one.
    bool hasFormEditableTextFieldFocus() const;
    int count() const;

private:
    std::vector<QPointer<QWidget>> nodes_;
};

// The keyboard focus inside a part of a window that is about to be built anew, found again in
// the new part by its place: its nearest named ancestor and its rank among that ancestor's
// focus stops. A line the user was typing in gets its text, caret and unfinished edit back, and
// the old line forgets the edit so that losing the focus does not end it there.
class FocusMemo {
public:
    static FocusMemo take(QWidget* root);
    // Nothing when the new part has no stop of the same kind at that place.
    void restore(QWidget* root) const;
    bool empty() const { return rank_ < 0; }

private:
    QString name_;
    int nameRank_ = 0;
    int rank_ = -1;
    QByteArray kind_;
    int cursor_ = -1;
    std::optional<QString> typed_;
};

namespace FocusActions {
// Nodes that unfocus leaves alone.
void addIgnoredFocus(QWidget* node);
void removeIgnoredFocus(QWidget* node);
int ignoredCount();
// Takes the focus from whatever holds it, unless that is an ignored node.
void unfocus();
}  // namespace FocusActions

}  // namespace qm::widgets
