#pragma once
// For copy-with-changes operations on fields that may legitimately be set to none: no update
// keeps the field, a ZNSetValue sets it to its value, none included.
//   item.copyWith({.editedImage = ZNSetValue<QByteArray>{}})   // clears
//   item.copyWith({})                                          // keeps

#include <optional>

namespace qm {

template <typename T>
struct ZNSetValue {
    std::optional<T> value;
    bool operator==(const ZNSetValue&) const = default;
};

// The update passed for one field: absent means no change.
template <typename T>
using ZNFieldUpdate = std::optional<ZNSetValue<T>>;

template <typename T>
std::optional<T> applyFieldUpdate(const std::optional<T>& current, const ZNFieldUpdate<T>& update) {
    return update ? update->value : current;
}

}  // namespace qm
