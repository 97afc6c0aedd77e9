#include "widgets/helpers/shown_texts.h"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "foundation/app_logger.h"

namespace qm::widgets {

namespace {

// The texts one widget keeps for itself and the objects it holds; a child of the widget, so
// the LanguageChange the widget passes down reaches it, and it goes with the widget.
class TextKeeper : public QObject {
public:
    using QObject::QObject;

    void keep(QObject* view, const char* property, const UiText& text) {
        const QString now = text.shown();
        view->setProperty(property, now);
        for (Kept& k : kept_) {
            if (k.view == view && k.property == property) {
                k.text = text;
                k.shown = now;
                return;
            }
        }
        if (text.followsLanguage()) kept_.push_back({view, property, text, now});
    }
    void add(std::function<void()> apply) { applies_.push_back(std::move(apply)); }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) tellAgain();
        return QObject::event(event);
    }

private:
    struct Kept {
        QPointer<QObject> view;
        QByteArray property;
        UiText text;
        QString shown;  // what was set, to see whether something else has been set since
    };

    void tellAgain() {
        std::erase_if(kept_, [](const Kept& k) {
            // Something else shows there now (a name the user chose): it is not ours to change.
            return !k.view || k.view->property(k.property.constData()).toString() != k.shown;
        });
        for (Kept& k : kept_) k.shown = k.text.shown();
        // Set from a copy: a view's setter may keep texts of its own meanwhile.
        const std::vector<Kept> now = kept_;
        for (const Kept& k : now)
            if (k.view) k.view->setProperty(k.property.constData(), k.shown);
        // An apply may add others; those are new and already in the new language.
        const std::vector<std::function<void()>> applies = applies_;
        for (const auto& apply : applies) apply();
    }

    std::vector<Kept> kept_;
    std::vector<std::function<void()>> applies_;
};

QWidget* hostOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o)) return w;
    return nullptr;
}

TextKeeper* keeperOf(QObject* object) {
    QWidget* host = hostOf(object);
    if (!host) {
        AppLogger::warning(
            QStringLiteral("A text kept outside any view does not follow the language: ") +
            QString::fromLatin1(object->metaObject()->className()));
        return nullptr;
    }
    for (QObject* child : host->children())
        if (auto* keeper = dynamic_cast<TextKeeper*>(child)) return keeper;
    return new TextKeeper(host);
}

// Every layout of the window measures its views again: sizes, elisions and line breaks follow
// the new words as after a start in the language.
void layOutAgain(QWidget* window) {
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (QLayout* layout = w->layout()) layout->invalidate();
        w->updateGeometry();
    }
    if (QLayout* layout = window->layout()) layout->invalidate();
    window->updateGeometry();
}

}  // namespace

void showText(QObject* view, const char* property, const UiText& text) {
    if (!view) return;
    if (view->metaObject()->indexOfProperty(property) < 0) {
        AppLogger::warning(QStringLiteral("No text property ") + QString::fromLatin1(property) +
                           QStringLiteral(" on ") +
                           QString::fromLatin1(view->metaObject()->className()));
        return;
    }
    if (TextKeeper* keeper = keeperOf(view)) {
        keeper->keep(view, property, text);
    } else {
        view->setProperty(property, text.shown());
    }
}

QLabel* newLabel(const UiText& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    showText(label, "text", text);
    return label;
}

QPushButton* newPushButton(const UiText& text, QWidget* parent) {
    auto* button = new QPushButton(parent);
    showText(button, "text", text);
    return button;
}

QCheckBox* newCheckBox(const UiText& text, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    showText(box, "text", text);
    return box;
}

void onLanguageChange(QObject* owner, std::function<void()> apply) {
    if (!owner || !apply) return;
    apply();
    afterLanguageChange(owner, std::move(apply));
}

void afterLanguageChange(QObject* owner, std::function<void()> apply) {
    if (!owner || !apply) return;
    if (TextKeeper* keeper = keeperOf(owner)) {
        // The owner may be an object inside the widget that keeps the call.
        keeper->add([owner = QPointer<QObject>(owner), apply = std::move(apply)] {
            if (owner) apply();
        });
    }
}

void announceLanguageChange() {
    // Qt posts its own to every window when translators are installed; a window with a
    // parent would then get it twice, through the parent too.
    QCoreApplication::removePostedEvents(nullptr, QEvent::LanguageChange);
    QList<QPointer<QWidget>> roots;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && w->windowType() != Qt::Desktop) roots.append(w);
    for (const QPointer<QWidget>& root : roots) {
        if (!root) continue;
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(root, &event);
    }
    for (const QPointer<QWidget>& root : roots)
        if (root) layOutAgain(root);
}

}  // namespace qm::widgets
