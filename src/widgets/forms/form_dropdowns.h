#pragma once
// Drop-down choices: a list of texts in a grey box (date and time formats, code formats,
// sheets, custom sizes), and a drop-down button with free content (the font selector).

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QStandardItem>
#include <functional>
#include <optional>

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

// Restyles one entry of a list without changing the list; without a styler the entry keeps
// its default look.
using StyledItemBuilder = std::function<void(int index, QStandardItem& entry)>;

class FormDropdownSelector : public QComboBox {
    Q_OBJECT
public:
    // The selection is taken when the selector is made; an owner that changes it from
    // outside makes a new selector.
    FormDropdownSelector(QStringList itemTitles, std::optional<int> value,
                         std::function<void(int)> onChanged, UiText placeholder = {},
                         StyledItemBuilder itemBuilder = {}, QWidget* parent = nullptr);

    // A change that names no entry reports the first.
    void report(int index);

private:
    std::function<void(int)> onChanged_;
};

class FormCustomDropdown;

// Closes or opens the drop-down of a custom drop-down.
class PopoverController {
public:
    void show();
    void hide();
    void toggle();
    bool isShowing() const;

private:
    friend class FormCustomDropdown;
    QPointer<FormCustomDropdown> owner_;
};

class FormCustomDropdown : public QFrame {
    Q_OBJECT
public:
    FormCustomDropdown(std::function<QWidget*()> buttonBuilder,
                       std::function<QWidget*(PopoverController&)> popoverBuilder,
                       QWidget* parent = nullptr);
    ~FormCustomDropdown() override;
    PopoverController& controller() { return controller_; }
    QWidget* popover() const { return popover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PopoverController;
    void showPopover();
    void hidePopover();

    std::function<QWidget*(PopoverController&)> popoverBuilder_;
    PopoverController controller_;
    QPointer<QWidget> popover_;
};

}  // namespace qm::widgets
