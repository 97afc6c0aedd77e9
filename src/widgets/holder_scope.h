#pragma once
// State holders a view provides to every view below it. Each is made when first looked up
// and lives as long as the view that provides it.

#include <QObject>
#include <QWidget>
#include <functional>
#include <map>
#include <stdexcept>
#include <typeindex>

namespace qm::widgets {

class HolderScope : public QObject {
    Q_OBJECT
public:
    // The scope of a host view; made on first use, owned by the host.
    static HolderScope& of(QWidget* host);

    template <class T>
    void provide(std::function<T*(QObject* parent)> create) {
        entries_[std::type_index(typeid(T))] =
            Entry{[create](QObject* p) -> QObject* { return create(p); }, nullptr};
    }

    template <class T>
    bool provides() const {
        return entries_.contains(std::type_index(typeid(T)));
    }
    // Made yet?
    template <class T>
    bool isCreated() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        return it != entries_.end() && it->second.instance;
    }

    // The nearest provided T at or above the context, made on first look-up; null when no
    // view above provides one.
    template <class T>
    static T* find(const QWidget* context) {
        for (const QWidget* w = context; w; w = w->parentWidget()) {
            auto* scope = w->findChild<HolderScope*>(QString(), Qt::FindDirectChildrenOnly);
            if (scope && scope->provides<T>()) return static_cast<T*>(scope->instance(typeid(T)));
        }
        return nullptr;
    }
    // Like find, but a missing holder is the caller's mistake.
    template <class T>
    static T& read(const QWidget* context) {
        T* holder = find<T>(context);
        if (!holder) throw std::logic_error(std::string("no holder provided: ") + typeid(T).name());
        return *holder;
    }

private:
    explicit HolderScope(QWidget* host) : QObject(host) {}
    QObject* instance(const std::type_info& type);

    struct Entry {
        std::function<QObject*(QObject*)> create;
        QObject* instance = nullptr;
    };
    std::map<std::type_index, Entry> entries_;
};

}  // namespace qm::widgets
