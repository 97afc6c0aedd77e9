#pragma once
// The update of a field that may hold none, for copy operations: no update keeps the field,
// SetField sets it (to none as well), ClearField clears it.

#include <optional>
#include <variant>

namespace qm::model {

template <class T>
struct SetField {
    std::optional<T> value;
};

struct ClearField {};

template <class T>
using FieldUpdate = std::variant<SetField<T>, ClearField>;

// Applies an update, if any, to an optional field.
template <class T>
void applyFieldUpdate(std::optional<T>& field, const std::optional<FieldUpdate<T>>& update) {
    if (!update) return;
    if (const auto* set = std::get_if<SetField<T>>(&*update)) {
        field = set->value;
    } else {
        field.reset();
    }
}

}  // namespace qm::model
