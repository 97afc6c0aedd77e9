// What a USB device tells the printer scan: the first bytes shape its configuration (interface
// count, alternate settings, classes, endpoint counts), the rest is its string descriptor and
// its reply to the printer class's GET_DEVICE_ID.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "ribbonjet/connector/fake_usb_bus.h"
#include "ribbonjet/connector/usb/libusb_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rj::connector;
    if (size < 4) return 0;
    qm::fuzz::ensureApplication();
    test::FakeUsbDevice d;
    d.descriptor = {0x0483, 0x5740, 1, 0, 0};
    d.config.numInterfaces = data[0] % 8;
    const int interfaces = data[1] % 8;
    for (int k = 0; k < interfaces; ++k) {
        std::vector<UsbInterfaceDescriptor> alts;
        const int count = 1 + (data[2] >> (k % 4) & 3);
        for (int a = 0; a < count; ++a) {
            UsbInterfaceDescriptor s{k, a, (data[3] + k + a) % 2 ? 7 : 8, (data[2] + a) % 9, {}};
            for (int e = 0; e < std::min(s.numEndpoints, 4); ++e)
                s.endpoints.push_back({0x80 * (e % 2) + e + 1, 2, 64});
            alts.push_back(s);
        }
        d.config.interfaces.push_back(alts);
    }
    const QByteArray rest(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const qsizetype cut = rest.isEmpty() ? 0 : std::uint8_t(rest[0]) % (rest.size() + 1);
    d.strings = {{1, rest.left(cut)}};
    d.deviceIdReply = rest.mid(cut);
    auto bus = std::make_shared<test::FakeUsbBus>();
    bus->add(d);
    LibusbWrapper wrapper(bus);
    wrapper.init();
    for (const LibusbDeviceInfo& info : wrapper.getDeviceListInfo()) {
        if (info.endpoints.size() > 5) __builtin_trap();
        if (info.ieee1284DeviceId && info.ieee1284DeviceId->size() > 254) __builtin_trap();
        (void)LibusbDeviceInfo::fromMap(info.toMap());
    }
    return 0;
}
