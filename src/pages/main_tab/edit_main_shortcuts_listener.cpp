#include "pages/main_tab/edit_main_shortcuts_listener.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "editor/model/draw_manager.h"
#include "widgets/forms/form_focus.h"
#include "widgets/navigator.h"
#include "widgets/shortcuts/editor_intents.h"
#include "widgets/shortcuts/shortcuts_model.h"

namespace qm::pages {

using namespace qm::widgets;

EditMainShortcutsListener::EditMainShortcutsListener(QString tabId, QWidget* child, QWidget* parent)
    : QWidget(parent), tabId_(std::move(tabId)) {
    setObjectName(QStringLiteral("editMainShortcutsListener"));
    // Not a Tab stop: the keyboard reaches the label through the canvas, which shows it.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    bindAll();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
    qApp->installEventFilter(this);
    FocusActions::addIgnoredFocus(this);
    watchSelection();
    refresh();
}

EditMainShortcutsListener::~EditMainShortcutsListener() {
    // The widget's own end moves the focus, and the members are gone by then.
    disconnect(qApp, nullptr, this, nullptr);
    FocusActions::removeIgnoredFocus(this);
    qApp->removeEventFilter(this);
}

void EditMainShortcutsListener::bindAll() {
    const auto bind = [this](Group group, const ShortcutsModel& model, auto makeIntent) {
        for (const KeySet& keys : model.keySets) {
            auto* s = new QShortcut(toKeySequence(keys), this);
            s->setContext(Qt::WidgetWithChildrenShortcut);
            connect(s, &QShortcut::activated, this,
                    [this, makeIntent] { maybeInvoke(this, *makeIntent()); });
            bindings_.append({s, group, model.title});
        }
    };
    const auto plain = [](auto sample) {
        using I = decltype(sample);
        return [] { return std::make_unique<I>(); };
    };
    const auto add = [](model::EditType type) {
        return [type] { return std::make_unique<LabelAddItemIntent>(type); };
    };
    const auto move = [](OrientationType o, double d) {
        return [o, d] { return std::make_unique<LabelMoveIntent>(o, d); };
    };
    using namespace EditMainShortcuts;
    bind(Group::textStyle, textBold(), plain(TextBoldIntent{}));
    bind(Group::textStyle, textItalic(), plain(TextItalicIntent{}));
    bind(Group::textStyle, textUnderline(), plain(TextUnderlineIntent{}));
    bind(Group::textStyle, textReverse(), plain(TextReverseIntent{}));
    bind(Group::undoRedo, undo(), plain(UndoIntent{}));
    bind(Group::undoRedo, redo(), plain(RedoIntent{}));
    bind(Group::files, save(), plain(SaveIntent{}));
    bind(Group::files, saveAs(), plain(SaveAsIntent{}));
    bind(Group::files, print(), plain(PrintLabelIntent{}));
    bind(Group::files, canvasSetting(), plain(LabelCanvasSettingIntent{}));
    bind(Group::elements, labelAddText(), add(model::EditType::text));
    bind(Group::elements, labelAddQRCode(), add(model::EditType::twoCode));
    bind(Group::elements, labelAddOneCode(), add(model::EditType::oneCode));
    bind(Group::elements, labelAddDate(), add(model::EditType::date));
    bind(Group::elements, labelAddDecal(), add(model::EditType::decal));
    bind(Group::elements, labelAddPicture(), add(model::EditType::picture));
    bind(Group::elements, labelAddSerialNumber(), add(model::EditType::serialNumber));
    bind(Group::elements, labelAddBorder(), add(model::EditType::border));
    bind(Group::elements, labelAddShape(), add(model::EditType::shape));
    bind(Group::elements, labelSelectAll(), plain(LabelSelectAllIntent{}));
    bind(Group::selection, labelDelete(), plain(LabelRemoveItemIntent{}));
    bind(Group::selection, labelMoveUp(), move(OrientationType::top, 10.0));
    bind(Group::selection, labelMoveDown(), move(OrientationType::bottom, 10.0));
    bind(Group::selection, labelMoveLeft(), move(OrientationType::left, 10.0));
    bind(Group::selection, labelMoveRight(), move(OrientationType::right, 10.0));
    bind(Group::selection, labelMoveUpQuick(), move(OrientationType::top, 50.0));
    bind(Group::selection, labelMoveDownQuick(), move(OrientationType::bottom, 50.0));
    bind(Group::selection, labelMoveLeftQuick(), move(OrientationType::left, 50.0));
    bind(Group::selection, labelMoveRightQuick(), move(OrientationType::right, 50.0));
}

void EditMainShortcutsListener::watchSelection() {
    if (watching_ || !editor::CanvasStateShareDrawManager::has(tabId_)) return;
    // The signal, not a selection listener: clearing the selection drops the listeners, and
    // the keys must still follow the next selection.
    watching_ = true;
    connect(&editor::CanvasStateShareDrawManager::getOrAdd(tabId_).canvasState(),
            &model::CanvasState::drawListChanged, this, &EditMainShortcutsListener::refresh);
}

void EditMainShortcutsListener::refresh() {
    formFocus_ = FormFocusNodeManager::instance().hasFormEditableTextFieldFocus();
    bool hasText = false;
    bool hasSelection = false;
    if (editor::CanvasStateShareDrawManager::has(tabId_)) {
        const auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId_);
        hasText = dm.hasSelectedText();
        hasSelection = dm.hasSelected();
    }
    for (const Binding& b : bindings_) {
        bool on = true;
        switch (b.group) {
            case Group::textStyle:
                on = hasText;
                break;
            case Group::undoRedo:
            case Group::elements:
                on = !formFocus_;
                break;
            case Group::files:
                on = true;
                break;
            case Group::selection:
                on = hasSelection && !formFocus_;
                break;
        }
        b.shortcut->setEnabled(on);
    }
}

namespace {
// A widget that holds the keys for the user: shown, and not one around the tab's own layer
// (the window, a navigator, the main window's layer), which hold the focus only when the widget
// that had it is gone or a click landed on something that takes none (the tab strip's buttons).
// Left there, the tab's keys would be dead though its label shows.
bool holdsTheKeys(const QWidget* w, const QWidget* layer) {
    return w && w->isVisible() && w != layer->window() && !w->isAncestorOf(layer) &&
           !qobject_cast<const widgets::Navigator*>(w);
}
}  // namespace

void EditMainShortcutsListener::focusMoved(QWidget* now) {
    refresh();
    if (holdsTheKeys(now, this)) return;
    // Checked once the change has settled: a dialog that is closing hands the focus on later.
    if (reclaiming_) return;
    reclaiming_ = true;
    QTimer::singleShot(0, this, [this] {
        reclaiming_ = false;
        reclaimFocus();
    });
}

bool EditMainShortcutsListener::coveredByDialog() const {
    for (auto* nav = widgets::Navigator::of(this); nav;
         nav = widgets::Navigator::of(nav->parentWidget())) {
        QWidget* top = nav->topRoute();
        if (top && !top->isAncestorOf(this)) return true;
    }
    return false;
}

// The keyboard comes back when it fell out of the tab's window: the focused field was hidden
// or deleted, a dialog closed and its opener is gone, or a click on the tab strip handed it to
// the main window's layer around this one. Left there, no shortcut would act until
// the user tabbed back into the editor.
void EditMainShortcutsListener::reclaimFocus() {
    if (!isVisible() || !window()->isActiveWindow() || coveredByDialog()) return;
    if (holdsTheKeys(QApplication::focusWidget(), this)) return;
    setFocus(Qt::OtherFocusReason);
}

QShortcut* EditMainShortcutsListener::shortcut(const QString& title) const {
    for (const Binding& b : bindings_)
        if (b.title == title) return b.shortcut;
    return nullptr;
}

void EditMainShortcutsListener::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchSelection();
    refresh();
    // A tab coming into view takes the keys unless a field or a dialog holds them: left where
    // it was, the focus stays with the window or a hidden page and the editor's keys are dead.
    QPointer<EditMainShortcutsListener> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible()) return;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !focus->isVisible() || focus->isAncestorOf(self))
            self->setFocus(Qt::OtherFocusReason);
    });
}

bool EditMainShortcutsListener::eventFilter(QObject* watched, QEvent* event) {
    // Escape in a field of the tab gives the keys back to the label.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
        watched == QApplication::focusWidget()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w != this && isAncestorOf(w) &&
            (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
             qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))) {
            setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    // After a click on the canvas or any view that takes no focus, the keys come back here.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (focus != this && !isAncestorOf(focus))) setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::pages

#include "moc_edit_main_shortcuts_listener.cpp"
