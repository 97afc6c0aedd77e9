#pragma once
// The shared one-second ticker of live date and time elements. It runs exactly while at
// least one listener is registered.

#include <functional>

namespace qm::core {

class DateTimerService {
public:
    // The key names the listener: adding a key that is already registered changes nothing.
    static void addListener(const void* key, std::function<void()> callback);
    static void removeListener(const void* key);
    static bool isRunning();
    static int listenerCount();
};

}  // namespace qm::core
