#pragma once
// A horizontal list that a mouse wheel, which scrolls vertically, moves sideways, and that
// the mouse can drag. At the end the wheel points to, the wheel is left to the enclosing
// vertical view. A drag starts on a primary-button mouse press; past 3 px the list's entries
// stop reacting until the release.

#include <QPointer>
#include <QScrollArea>

namespace qm::widgets {

class ReverseAxisScroll : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kDragSlop = 3;
    // Logical pixels moved by one wheel notch.
    static constexpr int kWheelStep = 100;

    explicit ReverseAxisScroll(QWidget* content, QWidget* parent = nullptr);
    ~ReverseAxisScroll() override;

    bool armed() const { return armed_; }
    bool dragging() const { return dragging_; }
    int offset() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reset();

    bool armed_ = false;
    bool dragging_ = false;
    int startX_ = 0;
    int startOffset_ = 0;
};

}  // namespace qm::widgets
