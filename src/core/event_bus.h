#pragma once
// The process-wide event bus: an event goes to the subscribers of its type, delivered from
// the event loop, never inside fire().

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace qm::core {

class EventBus {
public:
    template <class E>
    int on(std::function<void(const E&)> handler) {
        const int id = ++lastId_;
        handlers_[std::type_index(typeid(E))].push_back(
            {id, [h = std::move(handler)](const void* e) { h(*static_cast<const E*>(e)); }});
        return id;
    }

    void off(int id) {
        for (auto& [type, list] : handlers_) std::erase_if(list, [id](const Entry& e) { return e.id == id; });
    }

    template <class E>
    void fire(E event) {
        auto shared = std::make_shared<E>(std::move(event));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, shared] {
                const auto it = handlers_.find(std::type_index(typeid(E)));
                if (it == handlers_.end()) return;
                const auto list = it->second;
                for (const Entry& e : list) e.fn(shared.get());
            },
            Qt::QueuedConnection);
    }

private:
    struct Entry {
        int id;
        std::function<void(const void*)> fn;
    };
    std::map<std::type_index, std::vector<Entry>> handlers_;
    int lastId_ = 0;
};

// The one bus of the process.
inline EventBus& znEventBus() {
    static EventBus bus;
    return bus;
}

}  // namespace qm::core
