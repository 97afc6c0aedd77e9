#pragma once
// The pointer states of the application's own buttons: entering hovers, a press presses, a
// release on the button taps and returns to normal, a release after moving off cancels.
// A button that does not react has no pointer handlers at all.

#include <QWidget>
#include <functional>

namespace qm::widgets {

enum class PressState { normal, hovered, pressed };

class Pressable : public QWidget {
    Q_OBJECT
public:
    explicit Pressable(QWidget* parent = nullptr);

    PressState pressState() const { return state_; }
    bool reacts() const { return reacts_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    // A tap without the pointer (assistive technology's press); nothing on a button that does
    // not react.
    void click() {
        if (reacts_) tapped();
    }

protected:
    // Whether the pointer changes anything; the click cursor shows only then.
    void setReacts(bool reacts);
    void setPressState(PressState state);
    // A completed tap: the release came on the button.
    virtual void tapped();
    // Called after every state change; repaints by default.
    virtual void pressStateChanged() { update(); }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A button that takes the keyboard shows a ring while it has it.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    std::function<void()> onTap_;

private:
    PressState state_ = PressState::normal;
    bool reacts_ = true;
    bool armed_ = false;
};

}  // namespace qm::widgets
