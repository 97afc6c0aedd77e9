#pragma once
// The plug-ins' side of the C interface, header-only: a method channel over the registrar's
// messenger and a result object that answers a call once. Nothing thrown in a plug-in crosses
// the C boundary: a failure becomes an error reply.

#include <exception>
#include <string>

#include "plugins/host/plugin_api.h"
#include "plugins/host/standard_codec.h"

namespace qm::plugins::client {

class MethodResult {
public:
    MethodResult(QmReplyFn reply, void* context) : reply_(reply), context_(context) {}
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& value = {}) { send(encodeSuccess(value)); }
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {}) {
        send(encodeError(code, message, details));
    }
    void notImplemented() { send({}); }
    bool answered() const { return answered_; }

private:
    QmReplyFn reply_;
    void* context_;
    bool answered_ = false;

    void send(const ByteArray& bytes) {
        if (answered_) return;
        answered_ = true;
        reply_(context_, bytes.data(), bytes.size());
    }
};

// Sets the channel's handler to Plugin::handleMethodCall on a plain pointer to the plug-in:
// the registrar removes the handler before it destroys the plug-in.
template <typename Plugin>
void setMethodCallHandler(QmPluginRegistrar* registrar, const char* channel, Plugin* plugin) {
    const QmMessageHandler trampoline = [](const uint8_t* message, size_t size, QmReplyFn reply,
                                           void* replyContext, void* userData) {
        MethodResult result(reply, replyContext);
        try {
            std::string why;
            auto call = decodeMethodCall(message, size, &why);
            if (!call) {
                result.error("bad-message", "unreadable method call: " + why);
                return;
            }
            static_cast<Plugin*>(userData)->handleMethodCall(*call, result);
        } catch (const std::exception& e) {
            result.error("plugin-failure", e.what());
        } catch (...) {
            result.error("plugin-failure", "unknown failure");
        }
        // A handler that forgot to answer must not leave the caller waiting.
        if (!result.answered()) result.notImplemented();
    };
    registrar->api->setMessageHandler(registrar, channel, trampoline, plugin);
}

template <typename Plugin>
void addPlugin(QmPluginRegistrar* registrar, Plugin* plugin) {
    registrar->api->addPlugin(registrar, plugin, [](void* p) { delete static_cast<Plugin*>(p); });
}

}  // namespace qm::plugins::client
