#pragma once
// The host's messenger: channel names mapped to the handlers plug-ins set. Calls are answered
// synchronously on the caller's thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugins/host/plugin_api.h"
#include "plugins/host/standard_codec.h"

namespace qm::plugins {

class Messenger {
public:
    void setHandler(const std::string& channel, QmMessageHandler handler, void* userData);
    void removeHandler(const std::string& channel);
    bool hasHandler(const std::string& channel) const;
    std::vector<std::string> channels() const;

    // The reply bytes, or nothing when no handler is set for the channel.
    std::optional<ByteArray> send(const std::string& channel, const ByteArray& message) const;

    // A method call through the standard codec. No handler or an unreadable reply is an error
    // reply with the code "no-handler" or "bad-reply".
    MethodReply invokeMethod(const std::string& channel, const std::string& method,
                             const EncodableValue& arguments = {}) const;

private:
    struct Handler {
        QmMessageHandler function;
        void* userData;
    };
    std::map<std::string, Handler> handlers_;
};

}  // namespace qm::plugins
