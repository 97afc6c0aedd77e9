#pragma once
// Whether the on-screen keyboard is shown, for the whole process, and the focus removal
// that hides it.

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <functional>

namespace qm::model {

class KeyboardVisibilityStateShare : public QObject {
    Q_OBJECT
public:
    // The single instance, created on first use; it then follows the input method's
    // keyboard while a GUI application runs.
    static KeyboardVisibilityStateShare& state();

    bool visibility() const { return visibility_; }
    void setVisibility(bool shown);

    // Takes the keyboard focus away, waits 100 ms on the clock, then marks the keyboard
    // hidden.
    static QCoro::Task<> unfocus();

    // How the editor takes the keyboard focus away: the program installs the form fields'
    // focus removal at start-up.
    using FocusRemover = std::function<void()>;
    static void setFocusRemover(FocusRemover f);
    static const FocusRemover& focusRemover();

signals:
    void visibilityChanged(bool shown);

private:
    KeyboardVisibilityStateShare();
    ~KeyboardVisibilityStateShare() override;
    void onInit();
    void onClose();
    static void removeFocus();

    bool visibility_ = false;
    QMetaObject::Connection streamSubscription_;
};

}  // namespace qm::model
