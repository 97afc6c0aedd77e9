// A library under a plug-in's name that registers a channel of its own: if the host ever
// loads it from a place other than the program's folder, the channel shows it.
#include "plugins/host/plugin_api.h"

namespace {

void answerNothing(const uint8_t*, size_t, QmReplyFn reply, void* context, void*) {
    reply(context, nullptr, 0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void RibbonjetPluginCApiRegisterWithRegistrar(
    QmPluginRegistrar* registrar) {
    registrar->api->setMessageHandler(registrar, "decoy", answerNothing, nullptr);
}
