#pragma once
// Which form fields hold the keyboard focus, and taking the focus away. The editor's
// shortcuts pause while a form field has the caret, so typing a letter edits the text and not
// the label; FocusActions spares the nodes of the shortcut listeners when it clears focus.

#include <QPointer>
#include <QWidget>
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

namespace FocusActions {
// Nodes that unfocus leaves alone.
void addIgnoredFocus(QWidget* node);
void removeIgnoredFocus(QWidget* node);
int ignoredCount();
// Takes the focus from whatever holds it, unless that is an ignored node.
void unfocus();
}  // namespace FocusActions

}  // namespace qm::widgets
