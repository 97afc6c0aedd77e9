#pragma once
// The PDF start page's tutorial banner: how to print shipping labels, with "Close" (hidden for
// good, a stored setting) and "View Tutorial", which opens the tutorial page in its dialog (the
// in-app web page).

#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;

namespace qm::pages {

class TutorialSectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit TutorialSectionWidget(QWidget* parent = nullptr);
    ~TutorialSectionWidget() override;

    void viewTutorial();
    // Whether the buttons sit below the question, the row being too narrow for both.
    bool isStacked() const;

    // The question is not squeezed narrower than this beside the buttons.
    static constexpr int kMinQuestionWidth = 240;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(bool enabled);
    void arrange(bool stacked);
    int listener_ = 0;
    QGridLayout* grid_ = nullptr;
    QLabel* question_ = nullptr;
    QWidget* buttons_ = nullptr;
    bool stacked_ = false;
};

}  // namespace qm::pages
