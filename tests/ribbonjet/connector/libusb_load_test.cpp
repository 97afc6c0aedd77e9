// libusb is not loaded when a program starts: the first call into it loads it, and calls reach
// the real library with their arguments as made.

#include <gtest/gtest.h>

#include <QFile>

#include "ribbonjet/connector/usb/libusb_api.h"

namespace {

bool libusbMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libusb-1.0");
}

}  // namespace

TEST(LibusbLoadTest, TheFirstCallLoadsTheRealLibrary) {
    ASSERT_FALSE(libusbMapped()) << "libusb was loaded before its first use";
    const auto api = rj::connector::makeLibusbApi();
    const int code = api->init();
    EXPECT_TRUE(libusbMapped());
    // A machine without USB (a container) gives one of libusb's negative codes.
    ASSERT_LE(code, 0);
    if (code != 0) return;
    rj::connector::LibusbApi::DeviceList list;
    const int count = api->getDeviceList(list);
    EXPECT_GE(count, 0);
    EXPECT_EQ(std::size_t(std::max(count, 0)), list.devices.size());
    for (const auto device : list.devices) {
        rj::connector::UsbDeviceDescriptor descriptor;
        EXPECT_EQ(api->getDeviceDescriptor(device, descriptor), 0);
        EXPECT_GE(api->getBusNumber(device), 0);
    }
    list = {};
    api->exit();
}
