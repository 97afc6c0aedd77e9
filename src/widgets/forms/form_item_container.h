#pragma once
// Form rows: a titled row above any control (a badge, a sub-title, a red "*" for required, a
// trailing view at the title line's end), the switch row built on it, and the row of two
// titles that stand over a number range field.

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/helpers/shown_texts.h"
#include "widgets/style/ui_tokens.h"

class QLabel;

namespace qm::widgets {

struct FormItemContainerConfig {
    UiText title;
    QWidget* child = nullptr;
    QWidget* trailing = nullptr;
    bool required = false;
    std::optional<UiText> subTitle;
    QWidget* badge = nullptr;
    int spacing = 12;
    int titleFontSize = 12;
    int subTitleFontSize = 10;
    QRgb titleFontColor = Ui::kTextGrey;
    QMargins titlePadding{2, 0, 0, 0};
    std::optional<int> titleFontWeight;
};

class FormItemContainer : public QWidget {
    Q_OBJECT
public:
    explicit FormItemContainer(FormItemContainerConfig config, QWidget* parent = nullptr);

    // The rows of the feedback form: larger, darker titles.
    static FormItemContainer* feedback(QWidget* child, const UiText& title, bool required = false,
                                       std::optional<UiText> subTitle = std::nullopt,
                                       QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // A new title, with the room it needs: the title's bounds follow its text, also after a
    // language switch.
    void setTitle(const UiText& title);
    QLabel* subTitleLabel() const { return subTitle_; }
    QLabel* requiredMark() const { return required_; }

private:
    void boundTitle();
    void boundSubTitle();
    // The fields of the child are said by the title over them.
    void nameFields(const UiText& title);
    QWidget* child_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subTitle_ = nullptr;
    QLabel* required_ = nullptr;
};

// A titled row whose title line ends in a switch.
FormItemContainer* formSwitch(const UiText& title, bool value, std::function<void(bool)> onChanged,
                              QRgb titleFontColor = Ui::kTextGrey, int titleFontSize = 12,
                              QWidget* parent = nullptr);

// Two titles over a number range field, each above its own field.
class FormItemContainerWithTwoTitles : public QWidget {
    Q_OBJECT
public:
    FormItemContainerWithTwoTitles(const UiText& title, const UiText& secondTitle, QWidget* child,
                                   QWidget* parent = nullptr);
};

}  // namespace qm::widgets
