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
        state_->handlers[std::type_index(typeid(E))].push_back(
            {id, [h = std::move(handler)](const void* e) { h(*static_cast<const E*>(e)); }});
        return id;
    }

    void off(int id) {
        for (auto& [type, list] : state_->handlers) {
            std::erase_if(list, [id](const Entry& e) { return e.id == id; });
        }
    }

    template <class E>
    void fire(E event) {
        auto shared = std::make_shared<E>(std::move(event));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<State>(state_), shared] {
                const auto state = weak.lock();  // the bus may be gone by now
                if (!state) return;
                const auto it = state->handlers.find(std::type_index(typeid(E)));
                if (it == state->handlers.end()) return;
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
    struct State {
        std::map<std::type_index, std::vector<Entry>> handlers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    int lastId_ = 0;
};

// The one bus of the process.
inline EventBus& znEventBus() {
    static EventBus bus;
    return bus;
}

}  // namespace qm::core
