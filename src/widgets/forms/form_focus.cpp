#include "widgets/forms/form_focus.h"

#include <QApplication>
#include <algorithm>

namespace qm::widgets {

FormFocusNodeManager& FormFocusNodeManager::instance() {
    static FormFocusNodeManager manager;
    return manager;
}

void FormFocusNodeManager::registerFocusNode(QWidget* node) {
    std::erase_if(nodes_, [](const QPointer<QWidget>& n) { return n.isNull(); });
    if (!node || std::any_of(nodes_.begin(), nodes_.end(), [&](auto& n) { return n == node; }))
        return;
    nodes_.emplace_back(node);
}

void FormFocusNodeManager::unregisterFocusNode(QWidget* node) {
    std::erase_if(nodes_, [&](const QPointer<QWidget>& n) { return n.isNull() || n == node; });
}

bool FormFocusNodeManager::hasFormEditableTextFieldFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const QPointer<QWidget>& n) {
        return n && (n == focus || n->isAncestorOf(focus));
    });
}

int FormFocusNodeManager::count() const {
    return int(std::count_if(nodes_.begin(), nodes_.end(), [](auto& n) { return !n.isNull(); }));
}

namespace FocusActions {

namespace {
std::vector<QPointer<QWidget>>& ignored() {
    static std::vector<QPointer<QWidget>> list;
    return list;
}
}  // namespace

void addIgnoredFocus(QWidget* node) {
    auto& list = ignored();
    std::erase_if(list, [](const QPointer<QWidget>& n) { return n.isNull(); });
    if (node && std::none_of(list.begin(), list.end(), [&](auto& n) { return n == node; }))
        list.emplace_back(node);
}

void removeIgnoredFocus(QWidget* node) {
    std::erase_if(ignored(), [&](const QPointer<QWidget>& n) { return n.isNull() || n == node; });
}

int ignoredCount() {
    return int(ignored().size());
}

void unfocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    const auto& list = ignored();
    if (std::any_of(list.begin(), list.end(), [&](auto& n) { return n == focus; })) return;
    focus->clearFocus();
}

}  // namespace FocusActions

}  // namespace qm::widgets
