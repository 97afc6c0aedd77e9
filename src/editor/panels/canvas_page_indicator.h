#pragma once
// The page navigator under the print preview: first, previous, "n / m", next and last.

#include <QWidget>
#include <functional>

class QToolButton;
class QLabel;

namespace qm::panels {

class CanvasPageIndicator : public QWidget {
    Q_OBJECT
public:
    CanvasPageIndicator(int currentIndex, int pageCount, std::function<void(int)> onPageChanged,
                        QWidget* parent = nullptr);
    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }
    QLabel* pageNumber() const { return number_; }

private:
    QToolButton* first_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* last_;
    QLabel* number_;
};

}  // namespace qm::panels
