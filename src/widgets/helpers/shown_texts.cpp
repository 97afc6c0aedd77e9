#include "widgets/helpers/shown_texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace qm::widgets {

namespace {

constexpr char kOwnTexts[] = "qmOwnTexts";
constexpr char kShownTexts[] = "shownTexts";

// Where a person types: the text is theirs, only the hint beside it is ours.
bool isEditor(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

void retell(QObject* object, const char* property, const TextTeller& tell) {
    const QVariant value = object->property(property);
    if (value.typeId() != QMetaType::QString) return;
    if (auto now = tell(value.toString())) object->setProperty(property, *now);
}

// The properties the view's own class names, or none when no class of it does.
std::optional<QList<QByteArray>> declaredTexts(const QObject* object) {
    const QMetaObject* meta = object->metaObject();
    const int at = meta->indexOfClassInfo(kShownTexts);
    if (at < 0) return std::nullopt;
    QList<QByteArray> names;
    for (const QByteArray& name : QByteArray(meta->classInfo(at).value()).split(','))
        if (!name.trimmed().isEmpty()) names.append(name.trimmed());
    return names;
}

void retellAction(QAction* action, const TextTeller& tell) {
    // A tooltip never set follows the text by itself.
    const QString tipBefore = action->toolTip();
    retell(action, "text", tell);
    retell(action, "iconText", tell);
    if (action->toolTip() == tipBefore) retell(action, "toolTip", tell);
    retell(action, "statusTip", tell);
}

void retellView(QWidget* w, const TextTeller& tell) {
    for (const char* p : {"toolTip", "statusTip", "whatsThis", "accessibleName",
                          "accessibleDescription", "windowTitle"})
        retell(w, p, tell);
    if (const auto declared = declaredTexts(w)) {
        for (const QByteArray& name : *declared) retell(w, name.constData(), tell);
    } else if (isEditor(w)) {
        retell(w, "placeholderText", tell);
    } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
        retell(w, "text", tell);
    }
    // Titles of group boxes, menus and dock widgets.
    if (w->metaObject()->indexOfProperty("title") >= 0 && !declaredTexts(w))
        retell(w, "title", tell);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        retell(combo, "placeholderText", tell);
        for (int i = 0; i < combo->count(); ++i)
            if (auto now = tell(combo->itemText(i))) combo->setItemText(i, *now);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (auto now = tell(tabs->tabText(i))) tabs->setTabText(i, *now);
            if (auto now = tell(tabs->tabToolTip(i))) tabs->setTabToolTip(i, *now);
        }
    }
    // Item views read their texts from their models when they paint.
    if (auto* items = qobject_cast<QAbstractItemView*>(w)) items->viewport()->update();
}

}  // namespace

QEvent::Type RetellEvent::kind() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool RetellEvent::retell(QString& text) const {
    auto now = tell_(text);
    if (!now) return false;
    text = std::move(*now);
    return true;
}

void retellShownTexts(const TextTeller& tell) {
    if (!tell) return;
    QSet<QAction*> actions;
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget* w : all) {
        for (QAction* a : w->actions()) actions.insert(a);
        for (QAction* a : w->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) actions.insert(a);
        if (w->property(kOwnTexts).toBool()) continue;
        retellView(w, tell);
        RetellEvent event(tell);
        QCoreApplication::sendEvent(w, &event);
    }
    for (QAction* a : actions) retellAction(a, tell);
    // Views that draw texts of their own read them in the new language as they paint.
    for (QWidget* w : all) w->update();
}

void keepOwnTexts(QWidget* view) {
    if (view) view->setProperty(kOwnTexts, true);
}

}  // namespace qm::widgets
