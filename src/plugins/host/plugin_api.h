#pragma once
// The flat C interface between the program's plug-in host and the plug-in libraries. A
// plug-in sees only this header and the header-only codec and client beside it, so it links
// neither Qt nor the program. Messages are bytes of the standard codec: a method call is the
// method name followed by its arguments; a reply is an envelope (see standard_codec.h), and
// an empty reply means the method is not implemented.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QM_PLUGIN_API_VERSION 1u

typedef struct QmPluginRegistrar QmPluginRegistrar;

// Answers one message; called at most once per message, before the handler returns.
typedef void (*QmReplyFn)(void* replyContext, const uint8_t* reply, size_t size);
typedef void (*QmMessageHandler)(const uint8_t* message, size_t size, QmReplyFn reply,
                                 void* replyContext, void* userData);
typedef void (*QmPluginDestroyFn)(void* plugin);

typedef struct QmPluginRegistrarApi {
    uint32_t version;
    // Sets the handler of a channel on the host's messenger; a null handler removes it.
    void (*setMessageHandler)(QmPluginRegistrar* registrar, const char* channel,
                              QmMessageHandler handler, void* userData);
    // Hands the plug-in object to the registrar, which destroys it before unloading.
    void (*addPlugin)(QmPluginRegistrar* registrar, void* plugin, QmPluginDestroyFn destroy);
} QmPluginRegistrarApi;

// The opaque handle a registration function gets: the function table and the host's data.
struct QmPluginRegistrar {
    const QmPluginRegistrarApi* api;
    void* host;
};

typedef void (*QmPluginRegisterFn)(QmPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif
