/*
 * Forwards the LibusbApi calls to libusb and copies its descriptors into plain structs, so callers
 * never handle libusb's own types. Two pieces of state are shared: the context, which init creates
 * and exit releases, and the table of hotplug callbacks that libusb points into. init has to
 * succeed before devices can be listed or callbacks registered; without a context those calls
 * return an error. Devices come from a list, handles from opening a device, and hotplug events
 * arrive while handleEventsNonBlocking runs.
 */
#include "ribbonjet/connector/usb/libusb_api.h"

#include <libusb.h>

#include <map>

namespace rj::connector {

namespace {

class RealLibusbApi : public LibusbApi {
public:
    ~RealLibusbApi() override { exit(); }

    int init() override {
        // A repeated init keeps the existing context and reports success; there is no counting, so
        // a single exit ends it.
        if (ctx_) return 0;
        return libusb_init(&ctx_);
    }
    void exit() override {
        if (!ctx_) return;
        // libusb holds raw pointers to the stored callbacks, so each is deregistered before the
        // table is cleared. Device handles are not tracked here: callers must close theirs before
        // exit.
        for (const auto& [handle, c] : hotplug_) libusb_hotplug_deregister_callback(ctx_, handle);
        hotplug_.clear();
        libusb_exit(ctx_);
        ctx_ = nullptr;
    }

    int getDeviceList(DeviceList& out) override {
        // Resetting out first means a failure leaves it empty, and drops its share of any earlier
        // list.
        out = {};
        if (!ctx_) return LIBUSB_ERROR_NO_DEVICE;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &list);
        if (n < 0) return int(n);
        out.devices.assign(list, list + n);
        // Frees the array and, through the 1, drops the reference on every device in it. A Device
        // copied out of the list therefore needs hold kept alive, unless it has been opened, as an
        // open handle keeps its own reference.
        out.hold = std::shared_ptr<void>(
            list, [](void* l) { libusb_free_device_list(static_cast<libusb_device**>(l), 1); });
        return int(n);
    }
    int getDeviceDescriptor(Device d, UsbDeviceDescriptor& out) override {
        libusb_device_descriptor desc{};
        const int rc = libusb_get_device_descriptor(dev(d), &desc);
        if (rc != 0) return rc;
        // The last three are indexes of string descriptors, not text. 0 means the device has no
        // such string; others are read with getStringDescriptorAscii on an open handle.
        out = {desc.idVendor, desc.idProduct, desc.iManufacturer, desc.iProduct,
               desc.iSerialNumber};
        return 0;
    }
    // index is the position of the configuration, counted from 0, and not its bConfigurationValue,
    // which is returned in configurationValue. On failure out stays as it was.
    int getConfigDescriptor(Device d, int index, UsbConfigDescriptor& out) override {
        libusb_config_descriptor* c = nullptr;
        const int rc = libusb_get_config_descriptor(dev(d), uint8_t(index), &c);
        if (rc != 0) return rc;
        out = {};
        out.numInterfaces = c->bNumInterfaces;
        out.configurationValue = c->bConfigurationValue;
        // The result is indexed as interfaces[i][a], by position. claimInterface wants the
        // interfaceNumber inside the entry, which need not equal i.
        for (int i = 0; i < c->bNumInterfaces; ++i) {
            std::vector<UsbInterfaceDescriptor> alts;
            for (int a = 0; a < c->interface[i].num_altsetting; ++a) {
                const libusb_interface_descriptor& s = c->interface[i].altsetting[a];
                UsbInterfaceDescriptor x{s.bInterfaceNumber,
                                         s.bAlternateSetting,
                                         s.bInterfaceClass,
                                         s.bNumEndpoints,
                                         {}};
                for (int e = 0; e < s.bNumEndpoints; ++e) {
                    // The address includes the direction in bit 7: 0x81 is endpoint 1 towards the
                    // host, 0x01 endpoint 1 towards the device. Transfers take it in this full
                    // form.
                    x.endpoints.push_back({s.endpoint[e].bEndpointAddress,
                                           s.endpoint[e].bmAttributes,
                                           s.endpoint[e].wMaxPacketSize});
                }
                alts.push_back(std::move(x));
            }
            out.interfaces.push_back(std::move(alts));
        }
        // Everything needed was copied above, so nothing in out points into the freed descriptor.
        libusb_free_config_descriptor(c);
        return 0;
    }
    int getBusNumber(Device d) override { return libusb_get_bus_number(dev(d)); }
    int getDeviceAddress(Device d) override { return libusb_get_device_address(dev(d)); }
    int open(Device d, Handle& out) override {
        libusb_device_handle* h = nullptr;
        const int rc = libusb_open(dev(d), &h);
        // h starts as null, so a failed open leaves a null handle in out.
        out = h;
        return rc;
    }
    void close(Handle h) override { libusb_close(handle(h)); }
    int getStringDescriptorAscii(Handle h, int index, unsigned char* data, int length) override {
        return libusb_get_string_descriptor_ascii(handle(h), uint8_t(index), data, length);
    }
    // Needed before transfers on the interface's endpoints. No kernel driver is detached here, so
    // on Linux an interface bound to one is reported as busy.
    int claimInterface(Handle h, int number) override {
        return libusb_claim_interface(handle(h), number);
    }
    int releaseInterface(Handle h, int number) override {
        return libusb_release_interface(handle(h), number);
    }
    // Blocks until done or timed out; a timeoutMs of 0 waits without limit. Some bytes may have
    // moved even when a timeout is returned, so transferred matters then too.
    int bulkTransfer(Handle h, int endpoint, unsigned char* data, int length, int* transferred,
                     unsigned timeoutMs) override {
        return libusb_bulk_transfer(handle(h), uint8_t(endpoint), data, length, transferred,
                                    timeoutMs);
    }
    // Same contract as bulkTransfer, for endpoints whose low two attribute bits are 3; bulk
    // endpoints have 2 there.
    int interruptTransfer(Handle h, int endpoint, unsigned char* data, int length, int* transferred,
                          unsigned timeoutMs) override {
        return libusb_interrupt_transfer(handle(h), uint8_t(endpoint), data, length, transferred,
                                         timeoutMs);
    }
    // Bit 7 of requestType gives the direction, so 0xA1 reads from the device: a class request to
    // an interface. length goes out as 16 bits and must not exceed 65535.
    int controlTransfer(Handle h, int requestType, int request, int value, int index,
                        unsigned char* data, int length, unsigned timeoutMs) override {
        return libusb_control_transfer(handle(h), uint8_t(requestType), uint8_t(request),
                                       uint16_t(value), uint16_t(index), data, uint16_t(length),
                                       timeoutMs);
    }
    bool hasHotplug() override { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }
    int registerHotplug(int events, HotplugCallback callback, int& handle) override {
        if (!ctx_) return LIBUSB_ERROR_NO_DEVICE;
        // Put on the heap so its address stays fixed when ownership moves into the table; libusb
        // passes that address back to onHotplug. If registration fails, it is freed on return.
        auto stored = std::make_unique<HotplugCallback>(std::move(callback));
        libusb_hotplug_callback_handle h = 0;
        // events is a bit mask: 1 for arrivals, 2 for departures, 3 for both. Flag 0 means devices
        // already plugged in are not announced, so they have to be found through getDeviceList.
        const int rc = libusb_hotplug_register_callback(
            ctx_, libusb_hotplug_event(events), libusb_hotplug_flag(0), LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &RealLibusbApi::onHotplug,
            stored.get(), &h);
        if (rc != 0) return rc;
        handle = h;
        hotplug_[h] = std::move(stored);
        return 0;
    }
    void deregisterHotplug(int handle) override {
        // Deregistered before the callback is erased, so libusb does not keep a pointer to freed
        // memory. After exit there is no context and the table is already empty.
        if (ctx_) libusb_hotplug_deregister_callback(ctx_, handle);
        hotplug_.erase(handle);
    }
    int handleEventsNonBlocking() override {
        if (!ctx_) return 0;
        // A zero timeout makes the call handle what is ready and return, so it has to be called
        // repeatedly for hotplug events to arrive.
        timeval zero{0, 0};
        return libusb_handle_events_timeout_completed(ctx_, &zero, nullptr);
    }

private:
    static libusb_device* dev(Device d) {
        return static_cast<libusb_device*>(const_cast<void*>(d));
    }
    static libusb_device_handle* handle(Handle h) { return static_cast<libusb_device_handle*>(h); }
    static int LIBUSB_CALL onHotplug(libusb_context*, libusb_device* device,
                                     libusb_hotplug_event event, void* user) {
        // An exception must not unwind through libusb's C frames. Returning 0 keeps the
        // registration; 1 would make libusb drop it while hotplug_ still lists it.
        try {
            (*static_cast<HotplugCallback*>(user))(device, int(event));
        } catch (...) {
            // The registration stays whatever the handler did.
        }
        return 0;
    }

    libusb_context* ctx_ = nullptr;
    std::map<int, std::unique_ptr<HotplugCallback>> hotplug_;
};

}  // namespace

// The returned object has no context yet; the caller runs init first.
std::unique_ptr<LibusbApi> makeLibusbApi() {
    return std::make_unique<RealLibusbApi>();
}

}  // namespace rj::connector
