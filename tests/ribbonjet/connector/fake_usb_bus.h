#pragma once
// A USB bus of scripted devices behind the libusb interface, shaped like printer-class
// printers: descriptors with composite functions and alternate settings, string descriptors,
// the class's GET_DEVICE_ID, a printer that takes bulk data (whole, in part, or not at all
// until the time-out), stalls, answers on its IN endpoint, and hot-plug arrival and removal.
// Called from the libusb worker thread while the test scripts it: everything under one lock.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ribbonjet/connector/usb/libusb_api.h"

namespace rj::connector::test {

struct FakeTransfer {
    int moved = 0;
    int code = 0;
    QByteArray bytes;  // what an IN transfer returns
};

struct FakeControl {
    int requestType, request, value, index, length;
};

struct FakeUsbDevice {
    int bus = 1;
    int address = 1;
    UsbDeviceDescriptor descriptor;
    std::map<int, QByteArray> strings;  // by descriptor index, as the device returns them
    UsbConfigDescriptor config;
    QByteArray deviceIdReply;  // what GET_DEVICE_ID returns, length bytes included
    int deviceIdError = 0;     // a negative code instead of the reply
    int openError = 0;         // every open fails with it
    int openFailuresLeft = 0;  // this many opens fail with -6 first
    std::set<int> refusedInterfaces;
    // The printer's side.
    std::deque<FakeTransfer> outAnswers;  // then every OUT transfer is taken whole
    std::deque<FakeTransfer> inAnswers;   // then every IN transfer times out
    QByteArray received;
    std::vector<FakeControl> controls;
    std::vector<QString> interfaceLog;  // "claim 1", "release 1"
    bool present = true;
};

// A printer-class interface: one alternate setting of class 7 with these endpoints.
inline std::vector<UsbInterfaceDescriptor> printerInterface(
    int number, std::vector<UsbEndpointDescriptor> endpoints, int cls = 7) {
    UsbInterfaceDescriptor alt{number, 0, cls, int(endpoints.size()), std::move(endpoints)};
    return {alt};
}
inline UsbEndpointDescriptor bulkEp(int address, int maxPacket = 64) {
    return {address, 2, maxPacket};
}
// The 2-byte big-endian length (counting itself) and the id.
inline QByteArray deviceIdReply(const QByteArray& id) {
    const int n = int(id.size()) + 2;
    return QByteArray(1, char(n >> 8)) + QByteArray(1, char(n & 0xff)) + id;
}

class FakeUsbBus : public LibusbApi {
public:
    // Script.
    bool hotplugCapable = true;
    int initResult = 0;
    std::atomic<bool> holdOpen{false};  // an open blocks while set
    std::atomic<bool> opening{false};

    std::shared_ptr<FakeUsbDevice> add(FakeUsbDevice d) {
        std::lock_guard<std::mutex> lock(m_);
        auto p = std::make_shared<FakeUsbDevice>(std::move(d));
        devices_.push_back(p);
        events_.push_back({p, kHotplugArrived});
        return p;
    }
    void unplug(const std::shared_ptr<FakeUsbDevice>& d) {
        std::lock_guard<std::mutex> lock(m_);
        d->present = false;
        events_.push_back({d, kHotplugLeft});
    }
    // Runs f under the bus's lock (to read or script a device).
    template <class F>
    auto with(F f) {
        std::lock_guard<std::mutex> lock(m_);
        return f();
    }
    int hotplugRegistrations() {
        std::lock_guard<std::mutex> lock(m_);
        return int(callbacks_.size());
    }
    int eventPolls() const { return polls_.load(); }

    int init() override { return initResult; }
    void exit() override {}
    int getDeviceList(DeviceList& out) override {
        std::lock_guard<std::mutex> lock(m_);
        out = {};
        for (const auto& d : devices_) {
            if (d->present) out.devices.push_back(d.get());
        }
        return int(out.devices.size());
    }
    int getDeviceDescriptor(Device d, UsbDeviceDescriptor& out) override {
        std::lock_guard<std::mutex> lock(m_);
        out = dev(d).descriptor;
        return 0;
    }
    int getConfigDescriptor(Device d, int index, UsbConfigDescriptor& out) override {
        std::lock_guard<std::mutex> lock(m_);
        if (index != 0) return -5;
        out = dev(d).config;
        return 0;
    }
    int getBusNumber(Device d) override { return dev(d).bus; }
    int getDeviceAddress(Device d) override { return dev(d).address; }
    int open(Device d, Handle& out) override {
        opening = true;
        while (holdOpen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(m_);
        FakeUsbDevice& x = dev(d);
        if (x.openError) return x.openError;
        if (x.openFailuresLeft > 0) {
            --x.openFailuresLeft;
            return -6;
        }
        ++opens_;
        out = &x;
        return 0;
    }
    void close(Handle) override {}
    int getStringDescriptorAscii(Handle h, int index, unsigned char* data, int length) override {
        std::lock_guard<std::mutex> lock(m_);
        const auto& s = handle(h).strings;
        const auto it = s.find(index);
        if (it == s.end()) return -9;
        const int n = std::min(int(it->second.size()), length);
        std::copy_n(it->second.constData(), n, data);
        return n;
    }
    int claimInterface(Handle h, int number) override {
        std::lock_guard<std::mutex> lock(m_);
        FakeUsbDevice& x = handle(h);
        if (!x.present) return -4;
        x.interfaceLog.push_back(QStringLiteral("claim %1").arg(number));
        return x.refusedInterfaces.count(number) ? -6 : 0;
    }
    int releaseInterface(Handle h, int number) override {
        std::lock_guard<std::mutex> lock(m_);
        handle(h).interfaceLog.push_back(QStringLiteral("release %1").arg(number));
        return 0;
    }
    int bulkTransfer(Handle h, int endpoint, unsigned char* data, int length, int* transferred,
                     unsigned timeoutMs) override {
        if (endpoint & 0x80) {
            bool idle = false;
            with([&] { idle = handle(h).present && handle(h).inAnswers.empty(); });
            // Nothing to read: the read waits out (a little of) its time-out, as a device would.
            if (idle)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 10u)));
        }
        std::lock_guard<std::mutex> lock(m_);
        FakeUsbDevice& x = handle(h);
        *transferred = 0;
        if (!x.present) return -4;
        if (endpoint & 0x80) {
            if (x.inAnswers.empty()) return -7;
            const FakeTransfer t = x.inAnswers.front();
            x.inAnswers.pop_front();
            const int n = std::min(int(t.bytes.size()), length);
            std::copy_n(t.bytes.constData(), n, data);
            *transferred = n;
            return t.code;
        }
        FakeTransfer t{length, 0, {}};
        if (!x.outAnswers.empty()) {
            t = x.outAnswers.front();
            x.outAnswers.pop_front();
        }
        const int n = std::clamp(t.moved, 0, length);
        x.received.append(reinterpret_cast<const char*>(data), n);
        *transferred = n;
        return t.code;
    }
    int interruptTransfer(Handle h, int endpoint, unsigned char* data, int length, int* transferred,
                          unsigned timeoutMs) override {
        return bulkTransfer(h, endpoint, data, length, transferred, timeoutMs);
    }
    int controlTransfer(Handle h, int requestType, int request, int value, int index,
                        unsigned char* data, int length, unsigned) override {
        std::lock_guard<std::mutex> lock(m_);
        FakeUsbDevice& x = handle(h);
        x.controls.push_back({requestType, request, value, index, length});
        if (!x.present) return -4;
        // The printer class's GET_DEVICE_ID, to the interface holding the printer function.
        if (requestType == 0xA1 && request == 0) {
            if (x.deviceIdError) return x.deviceIdError;
            const int n = std::min(int(x.deviceIdReply.size()), length);
            std::copy_n(x.deviceIdReply.constData(), n, data);
            return n;
        }
        return -9;  // a stall for anything else
    }
    bool hasHotplug() override { return hotplugCapable; }
    int registerHotplug(int events, HotplugCallback callback, int& handle) override {
        std::lock_guard<std::mutex> lock(m_);
        handle = nextHandle_++;
        callbacks_[handle] = {events, std::move(callback)};
        return 0;
    }
    void deregisterHotplug(int handle) override {
        std::lock_guard<std::mutex> lock(m_);
        callbacks_.erase(handle);
    }
    int handleEventsNonBlocking() override {
        ++polls_;
        std::vector<std::pair<std::shared_ptr<FakeUsbDevice>, int>> due;
        std::vector<std::pair<int, HotplugCallback>> calls;
        {
            std::lock_guard<std::mutex> lock(m_);
            due.swap(events_);
            for (const auto& [h, c] : callbacks_) calls.push_back(c);
        }
        for (const auto& [d, event] : due) {
            for (const auto& [mask, cb] : calls) {
                if (mask & event) cb(d.get(), event);
            }
        }
        return 0;
    }

private:
    static FakeUsbDevice& dev(Device d) {
        return *static_cast<FakeUsbDevice*>(const_cast<void*>(d));
    }
    static FakeUsbDevice& handle(Handle h) { return *static_cast<FakeUsbDevice*>(h); }

    std::mutex m_;
    std::vector<std::shared_ptr<FakeUsbDevice>> devices_;
    std::vector<std::pair<std::shared_ptr<FakeUsbDevice>, int>> events_;
    std::map<int, std::pair<int, HotplugCallback>> callbacks_;
    int nextHandle_ = 1;
    int opens_ = 0;
    std::atomic<int> polls_{0};
};

}  // namespace rj::connector::test
