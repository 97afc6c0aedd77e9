#include "widgets/buttons/accessible_buttons.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QVariant>

#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/helpers/key_stop.h"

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

// An on/off switch: a check box that is checked while it is on.
class AccessibleSwitch : public QAccessibleWidget {
public:
    explicit AccessibleSwitch(AdaptiveSwitch* toggle)
        : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<const AdaptiveSwitch*>(widget())->value();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction()) {
            static_cast<AdaptiveSwitch*>(widget())->toggle();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// What a view of the program's own is and what its press does, kept as its child.
class RoleMark : public QObject {
public:
    RoleMark(QWidget* view, QAccessible::Role role, std::function<void()> press)
        : QObject(view), role(role), press(std::move(press)) {}
    QAccessible::Role role;
    std::function<void()> press;
};

QString firstWords(const QWidget* view) {
    for (const QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view) && !label->text().trimmed().isEmpty()) return label->text();
    return {};
}

RoleMark* roleMarkOf(QObject* object) {
    for (QObject* child : object->children())
        if (auto* mark = dynamic_cast<RoleMark*>(child)) return mark;
    return nullptr;
}

// A view of the program's own with a role given, or that Space or Enter acts on (a side bar
// entry, a size, a line style, a drop zone): a button, or the box that opens a list; named by
// the words it shows.
class AccessibleView : public QAccessibleWidget {
public:
    AccessibleView(QWidget* view, QAccessible::Role role, std::function<void()> press)
        : QAccessibleWidget(view, role), press_(std::move(press)) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        QString name = widget()->accessibleName();
        // A dialog is named by its heading, the first words it shows, not by all of them.
        if (name.isEmpty() && role() == QAccessible::Dialog) name = firstWords(widget());
        if (name.isEmpty()) name = shownWords(widget());
        if (name.isEmpty()) name = widget()->toolTip();
        return name.trimmed();
    }
    QStringList actionNames() const override {
        if (!press_) return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && press_) {
            if (widget()->isEnabled()) press_();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    std::function<void()> press_;
};

QAccessibleInterface* buttonInterface(const QString&, QObject* object) {
    if (auto* button = qobject_cast<Pressable*>(object)) return new AccessibleButton(button);
    if (auto* toggle = qobject_cast<AdaptiveSwitch*>(object)) return new AccessibleSwitch(toggle);
    if (!object || !object->isWidgetType()) return nullptr;
    auto* view = static_cast<QWidget*>(object);
    if (RoleMark* mark = roleMarkOf(view)) return new AccessibleView(view, mark->role, mark->press);
    // Qt's buttons keep their own interface, a KeyStop only adds Enter to them.
    if (qobject_cast<QAbstractButton*>(view)) return nullptr;
    if (auto* stop = view->findChild<KeyStop*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QAccessible::Role role =
            qobject_cast<FormCustomDropdown*>(view) ? QAccessible::ComboBox : QAccessible::Button;
        return new AccessibleView(view, role, [stop = QPointer<KeyStop>(stop)] {
            if (stop) stop->act();
        });
    }
    return nullptr;
}

}  // namespace

QString accessibleButtonName(const QWidget* button) {
    if (!button) return {};
    QString name = button->accessibleName();
    if (name.isEmpty()) name = button->property("text").toString();
    if (name.isEmpty()) name = button->toolTip();
    // A button round other views (an ink well) is said by the words they show, else by the tip
    // of the view it is the face of, as the pointer shows it.
    if (name.isEmpty()) name = shownWords(button);
    for (const QWidget* w = button->parentWidget(); name.isEmpty() && w && !w->isWindow();
         w = w->parentWidget())
        name = w->toolTip();
    return name.trimmed();
}

QString shownWords(const QWidget* view) {
    QStringList words;
    for (const QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view) && !label->text().trimmed().isEmpty())
            words << label->text().trimmed();
    return words.join(QLatin1Char(' '));
}

void setAccessibleRole(QWidget* view, QAccessible::Role role, std::function<void()> press) {
    if (RoleMark* old = roleMarkOf(view)) delete old;
    new RoleMark(view, role, std::move(press));
}

void installAccessibleButtons() {
    QAccessible::installFactory(&buttonInterface);
}

}  // namespace qm::widgets
