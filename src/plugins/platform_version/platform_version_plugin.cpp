// One source for the three platform-version plug-ins. The build compiles it once per library
// with its names: QM_PLUGIN_NAMESPACE, QM_PLUGIN_CLASS, QM_PLUGIN_CHANNEL and QM_PLUGIN_EXPORT.

#include "plugins/host/plugin_api.h"
#include "plugins/host/plugin_client.h"
#include "plugins/platform_version/platform_version.h"

#if !defined(QM_PLUGIN_NAMESPACE) || !defined(QM_PLUGIN_CLASS) || !defined(QM_PLUGIN_CHANNEL) || \
    !defined(QM_PLUGIN_EXPORT)
#error "the plug-in's names are given by the build"
#endif

namespace QM_PLUGIN_NAMESPACE {

using qm::plugins::MethodCall;
using qm::plugins::client::MethodResult;

class QM_PLUGIN_CLASS {
public:
    static void registerWithRegistrar(QmPluginRegistrar* registrar) {
        auto* plugin = new QM_PLUGIN_CLASS();
        qm::plugins::client::setMethodCallHandler(registrar, QM_PLUGIN_CHANNEL, plugin);
        qm::plugins::client::addPlugin(registrar, plugin);
    }

    virtual ~QM_PLUGIN_CLASS() = default;

    void handleMethodCall(const MethodCall& call, MethodResult& result) {
        // Exactly this name, case and all; the arguments are not read.
        if (call.method == "getPlatformVersion") {
            result.success(qm::plugins::linuxVersionText());
        } else {
            result.notImplemented();
        }
    }
};

}  // namespace QM_PLUGIN_NAMESPACE

extern "C" __attribute__((visibility("default"))) void QM_PLUGIN_EXPORT(
    QmPluginRegistrar* registrar) {
    QM_PLUGIN_NAMESPACE::QM_PLUGIN_CLASS::registerWithRegistrar(registrar);
}
