#pragma once
// The sort button beside a list's search field and its menu of the four orders.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "pages/template_library/pattern_sort.h"

namespace qm::library {

// The order's icon: two bars and an arrow, or "A" and an arrow for the name orders.
void paintPatternSortIcon(QPainter& p, const QRectF& box, PatternSortType type, const QColor& tint);

class PatternSortMenuPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 124;
    PatternSortMenuPanel(PatternSortType selected, std::function<void(PatternSortType)> onSelect,
                         QWidget* parent);
    PatternSortType selected() const { return selected_; }
    // The item rectangle of a type, in menu order.
    QRect itemRect(PatternSortType type) const;
    QRect checkRect() const;
    void select(PatternSortType type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PatternSortType selected_;
    std::function<void(PatternSortType)> onSelect_;
    int hovered_ = -1;
};

class PatternSortButton : public QWidget {
    Q_OBJECT
public:
    PatternSortButton(PatternSortType type, std::function<void(PatternSortType)> onChanged,
                      QWidget* parent = nullptr);
    ~PatternSortButton() override;
    PatternSortType sortType() const { return type_; }
    void setSortType(PatternSortType type);
    PatternSortMenuPanel* menu() const { return menu_; }
    // Left and top of the menu in the window, or none when the button is not placed.
    std::optional<QPoint> panelPosition() const;
    void toggleMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu();
    void removeMenu();
    PatternSortType type_;
    std::function<void(PatternSortType)> onChanged_;
    QPointer<PatternSortMenuPanel> menu_;
    bool hovered_ = false;
};

}  // namespace qm::library
