/*
 * Lays out a wrapping title and a switch in one row, the title also serving as the switch's
 * accessible name. The two functions at the end build a bare switch or a whole row from the same
 * parts.
 */
#include "widgets/forms/switch_row.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qm::widgets {

SwitchRow::SwitchRow(const UiText& title, bool value, std::function<void(bool)> onChanged,
                     int switchHeight, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    title_ = newLabel(title, this);
    title_->setContentsMargins(0, 0, 8, 0);
    // The title's own width is ignored, so a long one cannot widen the row; the stretch of 1 gives
    // it what the switch leaves.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A long title (German) goes on to a second line beside the switch, not cut.
    title_->setWordWrap(true);
    row->addWidget(title_, 1);
    switch_ = new AdaptiveSwitch(
        {.value = value, .onChanged = std::move(onChanged), .height = switchHeight}, this);
    // Said by its row's title.
    showText(switch_, "accessibleName", title);
    row->addWidget(switch_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void SwitchRow::setValue(bool value) {
    switch_->setValue(value);
}

// Without a parent the caller owns the returned switch.
AdaptiveSwitch* themeSwitch(bool value, std::function<void(bool)> onChanged, int height,
                            QWidget* parent) {
    return new AdaptiveSwitch({.value = value, .onChanged = std::move(onChanged), .height = height},
                              parent);
}

SwitchRow* themeSwitchRow(const UiText& title, bool value, std::function<void(bool)> onChanged,
                          QWidget* parent) {
    return new SwitchRow(title, value, std::move(onChanged), 28, parent);
}

}  // namespace qm::widgets

#include "moc_switch_row.cpp"
