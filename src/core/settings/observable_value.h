#pragma once
// A value that tells its listeners when it changes (a red dot, a switch on a page).

#include <functional>
#include <map>
#include <utility>

namespace qm::core {

template <class T>
class ObservableValue {
public:
    using Listener = std::function<void(const T&)>;

    explicit ObservableValue(T initial = {}) : value_(std::move(initial)) {}

    const T& value() const { return value_; }
    // Listeners hear every assignment, in the order they were added.
    void setValue(T v) {
        value_ = std::move(v);
        const auto listeners = listeners_;
        for (const auto& [id, fn] : listeners) fn(value_);
    }
    int listen(Listener fn) {
        listeners_.emplace(++lastId_, std::move(fn));
        return lastId_;
    }
    void removeListener(int id) { listeners_.erase(id); }

private:
    T value_;
    std::map<int, Listener> listeners_;
    int lastId_ = 0;
};

}  // namespace qm::core
