#pragma once
// What assistive technology is told of the controls on show: every view a person reaches with
// the keyboard or the pointer (it takes the focus, is a button, or shows the pointing hand) is
// read through QAccessible as a screen reader reads it, and the ones it cannot tell a person
// about are listed: no name holding a letter or digit, a role that says nothing of what the
// control is, or a switch that is not said as one.

#include <QAbstractButton>
#include <QAccessible>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include "widgets/forms/adaptive_switch.h"

namespace qm::test {

// A control on show that a person reaches; its interface as a screen reader gets it.
struct AccessibleControl {
    QWidget* widget = nullptr;
    QAccessibleInterface* face = nullptr;
    QString where;  // class and object names of the control and of the view it sits in
    QString name() const { return face ? face->text(QAccessible::Name) : QString(); }
};

// Reached by Tab, or by a click on a button or on what shows the pointing hand (a layer that
// takes the focus on a click only to hold the keys is no control).
inline bool takesFocusOrClick(const QWidget* w) {
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) return true;
    if (qobject_cast<const QAbstractButton*>(w)) return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

inline QString describedPlace(const QWidget* w) {
    QString where = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) where += QLatin1Char(' ') + w->objectName();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->objectName().isEmpty() || p->objectName().startsWith(QLatin1String("qt_"))) continue;
        return where + QStringLiteral(" in ") + p->objectName();
    }
    return where;
}

// The controls on show under `root` (a window or any view), the root included.
inline QList<AccessibleControl> accessibleControls(QWidget* root) {
    QList<AccessibleControl> controls;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisible() || w->isWindow() || !takesFocusOrClick(w)) continue;
        // Qt's own parts of a control (a spin box's field, a scroll bar) are said with it.
        if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
        controls.append({w, QAccessible::queryAccessibleInterface(w), describedPlace(w)});
    }
    return controls;
}

// Roles that say nothing of what a control is or does.
inline bool saysNothing(QAccessible::Role role) {
    return role == QAccessible::NoRole || role == QAccessible::Client ||
           role == QAccessible::Pane || role == QAccessible::Grouping ||
           role == QAccessible::Window || role == QAccessible::Border ||
           role == QAccessible::Whitespace;
}

// The controls under `root` a screen reader cannot tell a person about, one a line with why.
inline QStringList unspokenControls(QWidget* root) {
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]"));
    QStringList faults;
    for (const AccessibleControl& c : accessibleControls(root)) {
        if (!c.face) {
            faults << c.where + QStringLiteral(": no interface");
            continue;
        }
        const QAccessible::Role role = c.face->role();
        if (!c.name().contains(word))
            faults << c.where + QStringLiteral(": no name in words (\"%1\")").arg(c.name());
        if (saysNothing(role))
            faults << c.where + QStringLiteral(": role %1 says nothing").arg(int(role));
        if (auto* toggle = qobject_cast<widgets::AdaptiveSwitch*>(c.widget)) {
            if (role != QAccessible::CheckBox || !c.face->state().checkable)
                faults << c.where + QStringLiteral(": a switch said as role %1").arg(int(role));
            else if (bool(c.face->state().checked) != toggle->value())
                faults << c.where + QStringLiteral(": a switch said the other way round");
        }
    }
    return faults;
}

}  // namespace qm::test
