/*
 * Keeps one program-wide owner in a function-local static; push puts a new owner in its place and
 * returns a closure holding the one it replaced.
 */
#include "widgets/drop_target_guard.h"

#include <memory>

namespace qm::widgets::DropTargetGuard {

core::ObservableValue<std::optional<QString>>& activeOwner() {
    static core::ObservableValue<std::optional<QString>> owner;
    return owner;
}

std::function<void()> push(const QString& owner) {
    const std::optional<QString> previous = activeOwner().value();
    activeOwner().setValue(owner);
    // Shared by pointer, so copies of the returned function count as one release.
    auto released = std::make_shared<bool>(false);
    return [owner, previous, released] {
        if (*released) return;
        *released = true;
        if (activeOwner().value() == owner) activeOwner().setValue(previous);
    };
}

bool canAccept(const QString& owner) {
    const auto& active = activeOwner().value();
    return !active || *active == owner;
}

void reset() {
    activeOwner().setValue(std::nullopt);
}

}  // namespace qm::widgets::DropTargetGuard
