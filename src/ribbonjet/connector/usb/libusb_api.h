#pragma once
// The libusb functions the device layer calls, as one interface: makeLibusbApi gives libusb
// itself; tests put a fake bus of printer-class devices in its place. Codes are libusb's (0
// success, negative errors). Called from the libusb worker thread only.

#include <functional>
#include <memory>
#include <vector>

namespace rj::connector {

struct UsbEndpointDescriptor {
    int address = 0;     // bEndpointAddress
    int attributes = 0;  // bmAttributes; bits 0 and 1 the transfer type
    int maxPacketSize = 0;
};

// One alternate setting of an interface.
struct UsbInterfaceDescriptor {
    int interfaceNumber = 0;
    int alternateSetting = 0;
    int interfaceClass = 0;
    int numEndpoints = 0;  // bNumEndpoints
    std::vector<UsbEndpointDescriptor> endpoints;
};

struct UsbConfigDescriptor {
    int numInterfaces = 0;  // bNumInterfaces
    int configurationValue = 0;
    // Each interface with its alternate settings.
    std::vector<std::vector<UsbInterfaceDescriptor>> interfaces;
};

struct UsbDeviceDescriptor {
    int idVendor = 0;
    int idProduct = 0;
    int iManufacturer = 0;
    int iProduct = 0;
    int iSerialNumber = 0;
};

class LibusbApi {
public:
    // A device of a list; valid while that list is held.
    using Device = const void*;
    // An open device.
    using Handle = void*;
    struct DeviceList {
        std::vector<Device> devices;
        std::shared_ptr<void> hold;  // freed, with unreferencing, when the last copy goes
    };
    static constexpr int kHotplugArrived = 1;
    static constexpr int kHotplugLeft = 2;
    using HotplugCallback = std::function<void(Device device, int event)>;

    virtual ~LibusbApi() = default;

    virtual int init() = 0;
    virtual void exit() = 0;
    // The number of devices, or a negative code.
    virtual int getDeviceList(DeviceList& out) = 0;
    virtual int getDeviceDescriptor(Device d, UsbDeviceDescriptor& out) = 0;
    virtual int getConfigDescriptor(Device d, int index, UsbConfigDescriptor& out) = 0;
    virtual int getBusNumber(Device d) = 0;
    virtual int getDeviceAddress(Device d) = 0;
    virtual int open(Device d, Handle& out) = 0;
    virtual void close(Handle h) = 0;
    // Bytes written into data, or a negative code.
    virtual int getStringDescriptorAscii(Handle h, int index, unsigned char* data, int length) = 0;
    virtual int claimInterface(Handle h, int number) = 0;
    virtual int releaseInterface(Handle h, int number) = 0;
    virtual int bulkTransfer(Handle h, int endpoint, unsigned char* data, int length,
                             int* transferred, unsigned timeoutMs) = 0;
    virtual int interruptTransfer(Handle h, int endpoint, unsigned char* data, int length,
                                  int* transferred, unsigned timeoutMs) = 0;
    // Bytes moved, or a negative code.
    virtual int controlTransfer(Handle h, int requestType, int request, int value, int index,
                                unsigned char* data, int length, unsigned timeoutMs) = 0;
    virtual bool hasHotplug() = 0;
    // Any vendor, product and class; the callback runs inside handleEventsNonBlocking.
    virtual int registerHotplug(int events, HotplugCallback callback, int& handle) = 0;
    virtual void deregisterHotplug(int handle) = 0;
    // Handles pending events without waiting.
    virtual int handleEventsNonBlocking() = 0;
};

std::unique_ptr<LibusbApi> makeLibusbApi();

}  // namespace rj::connector
