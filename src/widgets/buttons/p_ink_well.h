#pragma once
// A tap area around any child with the application's hover and press highlight, for list
// rows and menu entries.

#include "widgets/buttons/pressable.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

class PInkWell : public Pressable {
    Q_OBJECT
public:
    // Takes the child; a corner radius rounds the highlight.
    PInkWell(QWidget* child, std::function<void()> onTap, double cornerRadius = 0,
             QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The highlight drawn now: none at rest.
    std::optional<QColor> highlight() const;

    QRgb hoverColor = Ui::kFill;
    QRgb highlightColor = Ui::kFillHover;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
    double radius_;
};

}  // namespace qm::widgets
