/*
 * Tracks which form widgets are being edited, carries the keyboard focus over a rebuild of part of
 * a window, and clears the focus on request. Registered and ignored nodes sit in two separate
 * process-wide lists of QPointer, so a deleted widget turns null in place and is dropped at the
 * next add or remove. FocusMemo uses neither list: take must run while the old widgets still hold
 * the focus, restore once the new ones stand under their root.
 */
#include "widgets/forms/form_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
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

namespace {

// Names starting with qt_ are those Qt gives its own inner widgets, such as a scroll area's
// viewport, so they do not serve as anchors.
bool isNamed(const QWidget* w) {
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// The stops under a widget, itself first, in the order they were made.
QList<QWidget*> stopsUnder(QWidget* w) {
    QList<QWidget*> out;
    if (w->focusPolicy() != Qt::NoFocus) out << w;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->focusPolicy() != Qt::NoFocus) out << c;
    return out;
}

QList<QWidget*> namedUnder(QWidget* root, const QString& name) {
    QList<QWidget*> out;
    if (root->objectName() == name) out << root;
    out << root->findChildren<QWidget*>(name);
    return out;
}

}  // namespace

FocusMemo FocusMemo::take(QWidget* root) {
    FocusMemo m;
    QWidget* f = QApplication::focusWidget();
    if (!f || !root || !(root == f || root->isAncestorOf(f))) return m;
    QWidget* anchor = root;
    // Climbs from the focused widget to the nearest usable name; without one the root stays the
    // anchor.
    for (QWidget* w = f; w && w != root; w = w->parentWidget()) {
        if (isNamed(w)) {
            anchor = w;
            break;
        }
    }
    m.name_ = anchor->objectName();
    // Widgets may share a name, so the anchor's rank is kept too: focus on the third stop under
    // the second "row" gives nameRank_ 1 and rank_ 2.
    m.nameRank_ = int(namedUnder(root, m.name_).indexOf(anchor));
    m.rank_ = int(stopsUnder(anchor).indexOf(f));
    m.kind_ = f->metaObject()->className();
    if (auto* l = qobject_cast<QLineEdit*>(f)) {
        m.cursor_ = l->cursorPosition();
        // FormNumberField without keyboard tracking reads this flag in onEditingComplete; once
        // cleared, the old line reports nothing when it loses the focus.
        if (l->isModified()) {
            m.typed_ = l->text();
            l->setModified(false);
        }
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(f)) m.cursor_ = t->textCursor().position();
    return m;
}

void FocusMemo::restore(QWidget* root) const {
    if (empty() || !root) return;
    const QList<QWidget*> named = namedUnder(root, name_);
    if (nameRank_ < 0 || nameRank_ >= named.size()) return;
    const QList<QWidget*> stops = stopsUnder(named[nameRank_]);
    if (rank_ >= stops.size()) return;
    QWidget* target = stops[rank_];
    // In a part laid out differently the same rank may hit another control, so the class has to
    // agree.
    if (kind_ != target->metaObject()->className() || !target->isEnabled()) return;
    target->setFocus(Qt::OtherFocusReason);
    if (auto* l = qobject_cast<QLineEdit*>(target)) {
        if (typed_) {
            if (*typed_ != l->text()) l->setText(*typed_);
            // QLineEdit::setText clears the modified flag and moves the caret to the end, so both
            // are set after the text.
            l->setModified(true);
        }
        if (cursor_ >= 0) l->setCursorPosition(std::min(cursor_, int(l->text().size())));
    }
    if (auto* t = qobject_cast<QPlainTextEdit*>(target); t && cursor_ >= 0) {
        QTextCursor c = t->textCursor();
        // characterCount includes the closing paragraph mark: "abc" counts 4, so the last valid
        // position is 3.
        c.setPosition(std::min(cursor_, t->document()->characterCount() - 1));
        t->setTextCursor(c);
    }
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
    // Only the node itself is spared; focus in a child of a listed node is still cleared.
    if (std::any_of(list.begin(), list.end(), [&](auto& n) { return n == focus; })) return;
    focus->clearFocus();
}

}  // namespace FocusActions

}  // namespace qm::widgets
