#pragma once
// A Tab stop the program draws itself: Space or Enter acts as a click does, and the widget is
// drawn again as the focus comes and goes, so its ring shows and leaves at once.

#include <QObject>
#include <functional>

class QWidget;

namespace qm::widgets {

class KeyStop : public QObject {
    Q_OBJECT
public:
    // Makes `widget` a Tab stop that runs `act` on Space, Return or Enter; a held key acts
    // once. The helper lives as the widget's child.
    static KeyStop* install(QWidget* widget, std::function<void()> act);

    // Whether the key is one that acts on a stop.
    static bool acts(int key);
    // What the keys do, for assistive technology's press.
    void act() {
        if (act_) act_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyStop(QWidget* widget, std::function<void()> act);
    std::function<void()> act_;
};

}  // namespace qm::widgets
