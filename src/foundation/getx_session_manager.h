#pragma once
// GetxSessionManager<T, C>: creates, finds and disposes the one controller of a screen-sized
// scope (the picture workbench, the PDF workbench, the crop dialog) under a fixed key, which is
// also its tag in the controller registry.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <cassert>
#include <functional>
#include <memory>

#include "foundation/controller_registry.h"

namespace qm {

template <typename T, typename C>
class GetxSessionManager {
public:
    using Factory = std::function<std::shared_ptr<T>(const C& config, const QString& key)>;

    GetxSessionManager(QString scopeKey, Factory factory,
                       ControllerRegistry& registry = ControllerRegistry::instance())
        : scopeKey_(std::move(scopeKey)), factory_(std::move(factory)), registry_(registry) {}
    virtual ~GetxSessionManager() = default;

    const QString& scopeKey() const { return scopeKey_; }

    // The scope's controller; made from the configuration (and registered) only when there is
    // none yet.
    std::shared_ptr<T> create(const C& config) {
        if (auto it = controllers_.constFind(scopeKey_); it != controllers_.cend()) return *it;
        auto controller = registry_.put<T>(factory_(config, scopeKey_), scopeKey_);
        controllers_.insert(scopeKey_, controller);
        return controller;
    }

    // The scope's controller; asking before create is a programming error.
    std::shared_ptr<T> get() const {
        auto c = controllers_.value(scopeKey_);
        assert(c && "session controller asked for before create");
        return c;
    }

    bool exists() const { return controllers_.contains(scopeKey_); }

    // Forgets the controller and waits until the registry has closed it.
    QCoro::Task<void> dispose() {
        controllers_.remove(scopeKey_);
        co_await registry_.remove<T>(scopeKey_);
    }

private:
    QString scopeKey_;
    Factory factory_;
    ControllerRegistry& registry_;
    QHash<QString, std::shared_ptr<T>> controllers_;
};

}  // namespace qm
