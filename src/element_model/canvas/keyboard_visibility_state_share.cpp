/*
 * Mirrors the input method's keyboard state into one process-wide object and drops the focus when
 * the keyboard goes away. A visibleChanged signal passes through setVisibility, which emits only
 * on a real change, and a hidden keyboard then calls the installed remover. unfocus runs the other
 * way round: remover first, state afterwards.
 */
#include "element_model/canvas/keyboard_visibility_state_share.h"

#include <QGuiApplication>
#include <QInputMethod>

#include "foundation/async/clock.h"

namespace qm::model {

namespace {

// A function-local static, so a remover can be installed before state() has created the instance.
KeyboardVisibilityStateShare::FocusRemover& installedFocusRemover() {
    static KeyboardVisibilityStateShare::FocusRemover f;
    return f;
}

}  // namespace

KeyboardVisibilityStateShare& KeyboardVisibilityStateShare::state() {
    // Lives to the end of the process.
    static KeyboardVisibilityStateShare* s = [] {
        auto* p = new KeyboardVisibilityStateShare;
        p->onInit();
        return p;
    }();
    return *s;
}

KeyboardVisibilityStateShare::KeyboardVisibilityStateShare() = default;

KeyboardVisibilityStateShare::~KeyboardVisibilityStateShare() {
    onClose();
}

void KeyboardVisibilityStateShare::onInit() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // state() runs this once, so the GUI application must exist before the first call; otherwise
    // nothing is connected and visibility stays false.
    if (!app) return;
    QInputMethod* im = QGuiApplication::inputMethod();
    visibility_ = im->isVisible();
    streamSubscription_ = connect(im, &QInputMethod::visibleChanged, this, [this, im] {
        const bool shown = im->isVisible();
        setVisibility(shown);
        if (!shown) removeFocus();
    });
}

void KeyboardVisibilityStateShare::onClose() {
    disconnect(streamSubscription_);
}

void KeyboardVisibilityStateShare::setVisibility(bool shown) {
    // After unfocus has set false, a later hide signal emits nothing here, though its handler
    // still calls the remover.
    if (shown == visibility_) return;
    visibility_ = shown;
    emit visibilityChanged(shown);
}

void KeyboardVisibilityStateShare::setFocusRemover(FocusRemover f) {
    installedFocusRemover() = std::move(f);
}

const KeyboardVisibilityStateShare::FocusRemover& KeyboardVisibilityStateShare::focusRemover() {
    return installedFocusRemover();
}

void KeyboardVisibilityStateShare::removeFocus() {
    if (installedFocusRemover()) installedFocusRemover()();
}

QCoro::Task<> KeyboardVisibilityStateShare::unfocus() {
    removeFocus();
    co_await delayMs(100);
    state().setVisibility(false);
}

}  // namespace qm::model

#include "moc_keyboard_visibility_state_share.cpp"
