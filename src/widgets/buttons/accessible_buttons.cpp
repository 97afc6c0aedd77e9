#include "widgets/buttons/accessible_buttons.h"

#include <QAccessibleWidget>
#include <QVariant>

#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/forms/form_choices.h"

namespace qm::widgets {

namespace {

QAccessible::Role roleOf(const Pressable* button) {
    if (qobject_cast<const AppTextButton*>(button)) return QAccessible::Link;
    if (qobject_cast<const FormSelectButton*>(button)) return QAccessible::CheckBox;
    if (qobject_cast<const AppRadioButton*>(button)) return QAccessible::RadioButton;
    return QAccessible::Button;
}

class AccessibleButton : public QAccessibleWidget {
public:
    explicit AccessibleButton(Pressable* button) : QAccessibleWidget(button, roleOf(button)) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return accessibleButtonName(widget());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto* toggle = qobject_cast<const FormSelectButton*>(widget())) {
            s.checkable = true;
            s.checked = toggle->look() == SelectButtonLook::active;
        }
        return s;
    }

    // Pressing, beside the focus the base offers.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (widget()->isEnabled()) static_cast<Pressable*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* buttonInterface(const QString&, QObject* object) {
    if (auto* button = qobject_cast<Pressable*>(object)) return new AccessibleButton(button);
    return nullptr;
}

}  // namespace

QString accessibleButtonName(const QWidget* button) {
    if (!button) return {};
    QString name = button->accessibleName();
    if (name.isEmpty()) name = button->property("text").toString();
    if (name.isEmpty()) name = button->toolTip();
    return name.trimmed();
}

void installAccessibleButtons() {
    QAccessible::installFactory(&buttonInterface);
}

}  // namespace qm::widgets
