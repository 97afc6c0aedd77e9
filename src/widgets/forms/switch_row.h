#pragma once
// A title and a switch spread across a row; the theme switch and theme switch row are the
// same switch in the application's colours.

#include <QWidget>
#include <functional>

#include "widgets/forms/adaptive_switch.h"

class QLabel;

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const UiText& title, bool value, std::function<void(bool)> onChanged,
              int switchHeight = 28, QWidget* parent = nullptr);
    // The observed value changed: the switch follows.
    void setValue(bool value);
    AdaptiveSwitch* control() const { return switch_; }

private:
    QLabel* title_;
    AdaptiveSwitch* switch_;
};

AdaptiveSwitch* themeSwitch(bool value, std::function<void(bool)> onChanged, int height = 24,
                            QWidget* parent = nullptr);
SwitchRow* themeSwitchRow(const UiText& title, bool value, std::function<void(bool)> onChanged,
                          QWidget* parent = nullptr);

}  // namespace qm::widgets
