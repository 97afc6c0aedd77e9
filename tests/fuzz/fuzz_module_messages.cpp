// Messages of the BLE module channels: the first byte picks the family's codec, the rest is
// what the native side sent.
#include "fuzz/fuzz_support.h"
#include "ribbonjet/connector/modules/module_channels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using rj::connector::modules::ModuleCodec;
    if (size == 0) return 0;
    const ModuleCodec& codec = data[0] % 2 ? ModuleCodec::feasy() : ModuleCodec::ivt();
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const auto value = codec.decode(bytes);
        // What decodes must survive another trip unchanged.
        const QByteArray once = codec.encode(value);
        if (codec.encode(codec.decode(once)) != once) __builtin_trap();
        (void)rj::connector::modules::peripheralIdentifier(value);
    } catch (const rj::connector::modules::ModuleCodecError&) {
    }
    return 0;
}
