#pragma once
// Feeds connectivity changes to the global callbacks for the rest of the process.

#include <qcoro/qcorotask.h>

#include <functional>

namespace qm::shell {

class NetworkListener {
public:
    // Calls its argument with true (some connection) or false (none) on every change.
    using Source = std::function<void(std::function<void(bool connected)>)>;

    // Subscribes once; the state at subscription is not acted upon.
    static QCoro::Task<void> init();
    // Tests put their own source in place; {} restores the platform's. Without a platform
    // backend there are no changes and the network counts as connected.
    static void setSource(Source source);
};

}  // namespace qm::shell
