/*
 * Keeps the developer switches in one process-wide registry, with free functions as a short way to
 * read them. Registering a switch loads its stored value into an observable; set() changes that
 * observable and then the store, so reads are answered from memory. Registration has to come
 * first, because set() ignores a key it does not know.
 */
#include "debug/debug_kit.h"

#include "core/settings/storage_constants.h"
#include "core/settings/storage_service.h"

namespace qm::debug {

namespace {
QString storeKey(const QString& key) {
    return core::StorageConstants::debugSwitchPrefix + key;
}
}  // namespace

DebugRegistry& DebugRegistry::instance() {
    static DebugRegistry r;
    return r;
}

void DebugRegistry::registerSwitches(const QList<DebugSwitch>& switches) {
    for (const DebugSwitch& s : switches) {
        // Registering A, B and then A again leaves the order A, B, while the insert below still
        // replaces A's title, description and default.
        if (!switches_.contains(s.key)) order_.append(s.key);
        switches_.insert(s.key, s);
        auto& v = values_[s.key];
        // An existing observable is reused, so listeners and pointers from notifier() survive a
        // second registration.
        if (!v) v = std::make_shared<core::ObservableValue<bool>>(false);
        v->setValue(core::Storage::getBool(storeKey(s.key)).value_or(s.defaultValue));
    }
}

bool DebugRegistry::set(const QString& key, bool value) {
    const auto it = values_.find(key);
    if (it == values_.end() || (*it)->value() == value) return false;
    (*it)->setValue(value);
    return core::Storage::setBool(storeKey(key), value);
}

bool DebugRegistry::value(const QString& key) const {
    const auto it = values_.find(key);
    return it != values_.end() && (*it)->value();
}

core::ObservableValue<bool>* DebugRegistry::notifier(const QString& key) {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->get();
}

QList<DebugSwitch> DebugRegistry::switches() const {
    QList<DebugSwitch> out;
    for (const QString& k : order_) out.append(switches_.value(k));
    return out;
}

void DebugRegistry::reset() {
    order_.clear();
    switches_.clear();
    // Pointers obtained from notifier() must not be used after this; look the key up again.
    values_.clear();
}

void DebugKit::registerSwitches(const QList<DebugSwitch>& switches) {
    DebugRegistry::instance().registerSwitches(switches);
}

bool DebugKit::value(const QString& key) {
    return DebugRegistry::instance().value(key);
}

bool DebugKit::saveImageOnPrintEnabled() {
    return value(saveImageOnPrint);
}

bool DebugKit::saveCanvasDebugImageEnabled() {
    return value(saveCanvasDebugImage);
}

}  // namespace qm::debug
