#pragma once
// The controller registry: long-lived controllers registered under their type and an optional
// tag. Registering runs the controller's onInit; deleting runs its onClose.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <memory>
#include <typeindex>
#include <utility>

namespace qm {

// Base of controllers with a lifecycle.
class Controller {
public:
    virtual ~Controller() = default;
    virtual void onInit() {}
    virtual QCoro::Task<void> onClose() { co_return; }
};

class ControllerRegistry {
public:
    static ControllerRegistry& instance();

    // Registers the controller (replacing none: an existing one under the same type and tag is
    // returned instead) and runs its onInit.
    template <typename T>
    std::shared_ptr<T> put(std::shared_ptr<T> controller, const QString& tag = {}) {
        const Key key{std::type_index(typeid(T)), tag};
        if (auto it = entries_.constFind(key); it != entries_.cend())
            return std::static_pointer_cast<T>(it.value());
        entries_.insert(key, controller);
        controller->onInit();
        return controller;
    }

    template <typename T>
    std::shared_ptr<T> find(const QString& tag = {}) const {
        const auto it = entries_.constFind(Key{std::type_index(typeid(T)), tag});
        return it == entries_.cend() ? nullptr : std::static_pointer_cast<T>(it.value());
    }

    template <typename T>
    bool isRegistered(const QString& tag = {}) const {
        return entries_.contains(Key{std::type_index(typeid(T)), tag});
    }

    // Removes the controller and waits for its onClose; false when none was registered.
    template <typename T>
    QCoro::Task<bool> remove(QString tag = {}) {
        const Key key{std::type_index(typeid(T)), tag};
        auto it = entries_.find(key);
        if (it == entries_.end()) co_return false;
        std::shared_ptr<Controller> c = it.value();
        entries_.erase(it);
        co_await c->onClose();
        co_return true;
    }

    int count() const { return int(entries_.size()); }

private:
    struct Key {
        std::type_index type;
        QString tag;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) noexcept {
        return qHashMulti(seed, k.type.hash_code(), k.tag);
    }
    QHash<Key, std::shared_ptr<Controller>> entries_;
};

}  // namespace qm
