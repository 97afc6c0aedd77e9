// The USB printer class on Windows: SetupAPI finds the printer interfaces, the registry gives
// each its container, and the read and write pipes are used with overlapped I/O. Built on
// Windows only; the text rules live in win_usb_paths and are shared with every platform.
#ifdef _WIN32

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "ribbonjet/connector/usb/usb_printer_port.h"
#include "ribbonjet/connector/usb/win_usb_paths.h"

namespace rj::connector {

namespace {

// GUID_DEVINTERFACE_USBPRINT
const GUID kUsbPrint = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

std::wstring wide(const QString& s) {
    return s.toStdWString();
}

QString fromWide(const wchar_t* s) {
    return QString::fromWCharArray(s);
}

// Owns a device information list for one scope, so the early returns in the enumerations below
// still free it.
struct DevInfoSet {
    HDEVINFO h;
    explicit DevInfoSet(HDEVINFO x) : h(x) {}
    ~DevInfoSet() {
        if (h != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(h);
    }
};

// Reads one registry property of a device as text, or nullopt when the call fails, which includes
// a value longer than the given bytes. The buffer is zeroed and one character longer than the call
// is told: 2048 bytes give 1025 characters, so the text is terminated even if the stored value is
// not. A hardware id is a list of strings, of which only the first is taken, because the
// conversion stops at the first zero.
std::optional<QString> property(HDEVINFO set, SP_DEVINFO_DATA* d, DWORD prop, DWORD bytes) {
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, 0);
    if (!SetupDiGetDeviceRegistryPropertyW(set, d, prop, nullptr,
                                           reinterpret_cast<PBYTE>(buf.data()), bytes, nullptr)) {
        return std::nullopt;
    }
    return fromWide(buf.data());
}

// An id that does not fit in 200 characters with its terminator makes the call fail and gives
// nullopt.
std::optional<QString> instanceId(HDEVINFO set, SP_DEVINFO_DATA* d) {
    wchar_t buf[200] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, d, buf, 200, nullptr)) return std::nullopt;
    return fromWide(buf);
}

// Looks the instance up under the Enum key and reads its ContainerID, first asking for the size
// and then for the data. A missing key, a missing or empty value, or a type other than REG_SZ all
// give nullopt.
std::optional<QString> containerIdOf(const QString& instance) {
    HKEY key = nullptr;
    const std::wstring path = wide(QStringLiteral("SYSTEM\\CurrentControlSet\\Enum\\") + instance);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<QString> out;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, L"ContainerID", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size > 0) {
        // The spare zeroed character ends the text if the registry value has no terminator: 78
        // bytes give 40 characters.
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, 0);
        if (RegQueryValueExW(key, L"ContainerID", nullptr, &type,
                             reinterpret_cast<LPBYTE>(buf.data()), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // Braces come off here, so ids from different devices compare in one form; the case of
            // the letters is left alone.
            out = WinUsbPaths::sanitizeContainerId(fromWide(buf.data()));
        }
    }
    RegCloseKey(key);
    return out;
}

// The printer function ("USBPRINT\...") in the same container: its hardware id, or its name.
template <class F>
std::optional<QString> searchUsbprint(F pick) {
    // With no class given, DIGCF_ALLCLASSES is what makes this list the present devices of every
    // setup class.
    DevInfoSet set(
        SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
    if (set.h == INVALID_HANDLE_VALUE) return std::nullopt;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA d{};
        d.cbSize = sizeof d;
        if (!SetupDiEnumDeviceInfo(set.h, i, &d)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) return std::nullopt;
            continue;
        }
        const std::optional<QString> id = instanceId(set.h, &d);
        if (!id || !id->toUpper().startsWith(QLatin1String("USBPRINT\\"))) continue;
        // An empty pick means "not this one" and the walk goes on; the first device that yields a
        // value ends it.
        if (auto found = pick(set.h, &d, *id)) return found;
    }
}

// Only the printer function of the same physical device counts: never another printer's.
std::optional<QString> hardwareIdFor(HDEVINFO set, SP_DEVINFO_DATA* d) {
    if (const auto inst = instanceId(set, d)) {
        if (const auto container = containerIdOf(*inst)) {
            const auto viaContainer = searchUsbprint(
                [&](HDEVINFO s, SP_DEVINFO_DATA* o, const QString& oid) -> std::optional<QString> {
                    // A device without a container id compares unequal here, since container is
                    // known to hold a value.
                    if (containerIdOf(oid) != container) return std::nullopt;
                    return property(s, o, SPDRP_HARDWAREID, 2048);
                });
            if (viaContainer) return viaContainer;
        }
    }
    // Reached when there is no instance or container id, or no function in the container gave a
    // hardware id; the device's own id then stands in.
    return property(set, d, SPDRP_HARDWAREID, 2048);
}

// Looks for a telling name on the printer functions that share the device's container. Each
// function offers its friendly name first and its description second; when both are generic or
// absent, the search moves on to the next function.
std::optional<QString> nameFromSameContainer(HDEVINFO set, SP_DEVINFO_DATA* d) {
    const auto inst = instanceId(set, d);
    if (!inst) return std::nullopt;
    const auto container = containerIdOf(*inst);
    if (!container) return std::nullopt;
    return searchUsbprint(
        [&](HDEVINFO s, SP_DEVINFO_DATA* o, const QString& oid) -> std::optional<QString> {
            if (containerIdOf(oid) != container) return std::nullopt;
            const auto f = property(s, o, SPDRP_FRIENDLYNAME, 1024);
            if (f && !WinUsbPaths::isGenericUsbPrintingName(*f)) return f;
            const auto desc = property(s, o, SPDRP_DEVICEDESC, 1024);
            if (desc && !WinUsbPaths::isGenericUsbPrintingName(*desc)) return desc;
            return std::nullopt;
        });
}

// Picks the most telling name, cheapest source first: the device's own friendly name, its
// description, then the names found through the container, which need a walk over all present
// devices. If every one is generic, the device's own generic text is still returned, the friendly
// name before the description. The instance id serves only a device with neither property.
QString nameFor(HDEVINFO set, SP_DEVINFO_DATA* d) {
    const auto usable = [](const std::optional<QString>& n) {
        return n && !WinUsbPaths::isGenericUsbPrintingName(*n);
    };
    const auto friendly = property(set, d, SPDRP_FRIENDLYNAME, 1024);
    const auto desc = property(set, d, SPDRP_DEVICEDESC, 1024);
    if (friendly) {
        if (usable(friendly)) return *friendly;
        if (usable(desc)) return *desc;
        if (const auto same = nameFromSameContainer(set, d); usable(same)) return *same;
        return *friendly;
    }
    if (desc) {
        if (usable(desc)) return *desc;
        if (const auto same = nameFromSameContainer(set, d); usable(same)) return *same;
        return *desc;
    }
    return instanceId(set, d).value_or(QString());
}

// One open printer, with separate read and write handles that the link owns along with their
// events. Writes block their caller and run one at a time under writing_, while read only polls.
// The mutex covers writes and the closing of handles, not the state of the pending read. cancel
// takes no lock, so it can interrupt a write that is holding it.
class Win32PrinterLink : public UsbPrinterLink {
public:
    Win32PrinterLink(HANDLE read, HANDLE write, HANDLE writeEvent, QString symbolic)
        : read_(read), write_(write), writeEvent_(writeEvent), symbolic_(std::move(symbolic)) {}
    ~Win32PrinterLink() override { close(); }

    // close sets write_ to null, which ends the open state; cancel alone leaves it open, though
    // writes are then refused.
    bool isOpen() const override { return write_ != nullptr; }

    bool isPresent() const override {
        if (!isOpen()) return false;
        const std::wstring path = wide(symbolic_);
        // Zero access rights ask only whether the path can still be opened, so neither pipe is
        // touched and no data moves.
        HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    // Sends the bytes in pieces of at most kPiece and returns when the last has been transferred;
    // a failure throws, and earlier pieces may already be at the printer. If kPiece were 4, ten
    // bytes would go as 4, 4 and 2, with progress 0.4, 0.8 and 1.0. Data that fits in one piece
    // reports no progress, and empty data sends nothing.
    void write(const QByteArray& bytes, const std::function<void(double)>& progress) override {
        // Held to the end, so close never pulls the handles from under a write.
        std::lock_guard<std::mutex> writing(writing_);
        // cancelled_ is never set back, so a cancelled link refuses every later write and a new
        // one has to be opened.
        if (!isOpen() || cancelled_)
            throw fail(WinUsbPrinterException::kDeviceNotOpen, QStringLiteral("Device not open"));
        const qsizetype total = bytes.size();
        for (qsizetype offset = 0; offset < total; offset += kPiece) {
            const qsizetype n = std::min<qsizetype>(kPiece, total - offset);
            writePiece(bytes.constData() + offset, DWORD(n));
            if (total > kPiece && progress) progress(double(offset + n) / double(total));
        }
    }

    // Polls without blocking. The first call queues a read, and later calls look at its event
    // until it has finished; an empty result means nothing has arrived yet. A finished read hands
    // over at most 64 bytes, and the next call queues a new one.
    QByteArray read() override {
        if (!isOpen()) return {};
        if (!reading_) startRead();
        if (WaitForSingleObject(readEvent_, 0) != WAIT_OBJECT_0) return {};
        DWORD count = 0;
        const BOOL ok = GetOverlappedResult(read_, &readOverlapped_, &count, FALSE);
        // Cleared before the result is judged, so after an error the next call starts afresh and
        // stopRead does not wait for a read that has ended.
        reading_ = false;
        if (!ok) {
            const DWORD e = GetLastError();
            if (e == ERROR_OPERATION_ABORTED) return {};
            throw WinUsbPrinterException(QStringLiteral("ReadFile"), int(e),
                                         QStringLiteral("Win32 error %1").arg(e));
        }
        // The constructor copies the bytes, which leaves readBuffer_ free for the next read.
        return QByteArray(readBuffer_, int(count));
    }

    void cancel() override {
        cancelled_ = true;
        // Every write queued on the handle, by any thread, ends as aborted.
        if (write_) CancelIoEx(write_, nullptr);
    }

    void close() override {
        // Comes before the lock: a running write holds writing_ until its piece ends, and the
        // cancel makes it end early instead of running to its timeout.
        cancel();
        std::lock_guard<std::mutex> writing(writing_);
        // The pending read has to be finished before its handle and event are closed below.
        stopRead();
        // Setting each handle to null makes a second close, such as the one from the destructor,
        // find nothing to do.
        for (HANDLE* h : {&read_, &write_, &writeEvent_, &readEvent_}) {
            if (*h && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
            *h = nullptr;
        }
    }

private:
    static WinUsbPrinterException fail(int code, const QString& msg) {
        return WinUsbPrinterException(QStringLiteral("WriteFile"), code, msg);
    }

    // Queues one piece, waits for its event and throws unless all n bytes were transferred.
    // cancelled_ is tested both before and after queuing: a cancel that falls between the first
    // test and WriteFile finds nothing to abort, and the second test catches it.
    void writePiece(const char* data, DWORD n) {
        if (cancelled_)
            throw fail(WinUsbPrinterException::kAborted, QStringLiteral("Operation aborted"));
        // The buffer and the OVERLAPPED stay alive until the I/O has ended, whatever happens.
        QByteArray buffer(data, int(n));
        OVERLAPPED ov{};
        ov.hEvent = writeEvent_;
        DWORD written = 0;
        if (!WriteFile(write_, buffer.constData(), n, &written, &ov)) {
            const DWORD e = GetLastError();
            // ERROR_IO_PENDING is the normal answer of overlapped I/O: the write is queued and
            // finishes later.
            if (e != ERROR_IO_PENDING) throw fail(int(e), QStringLiteral("Win32 error %1").arg(e));
        }
        // A cancel that came while the piece was being queued.
        if (cancelled_) CancelIoEx(write_, &ov);
        const DWORD wait = WaitForSingleObject(writeEvent_, DWORD(kPieceTimeoutMs));
        if (wait == WAIT_TIMEOUT) {
            CancelIoEx(write_, &ov);
            GetOverlappedResult(write_, &ov, &written, TRUE);  // until the cancel has landed
            throw fail(WinUsbPrinterException::kTimedOut, QStringLiteral("Operation timed out"));
        }
        if (wait != WAIT_OBJECT_0) {
            // Fetched first, because the calls that follow may overwrite the thread's last error.
            const DWORD e = GetLastError();
            CancelIoEx(write_, &ov);
            GetOverlappedResult(write_, &ov, &written, TRUE);
            throw fail(int(e), QStringLiteral("Win32 error %1").arg(e));
        }
        DWORD transferred = 0;
        // The event has already signalled the end, so there is no need to wait here.
        if (!GetOverlappedResult(write_, &ov, &transferred, FALSE)) {
            if (GetLastError() == ERROR_OPERATION_ABORTED) {
                throw fail(WinUsbPrinterException::kAborted, QStringLiteral("Operation aborted"));
            }
            throw fail(WinUsbPrinterException::kOverlappedFailed,
                       QStringLiteral("GetOverlappedResult failed"));
        }
        // A short transfer counts as a failure and the rest is not sent again: 100 of 4096 bytes
        // gives "Partial write: 100/4096".
        if (transferred != n) {
            throw fail(WinUsbPrinterException::kPartialWrite,
                       QStringLiteral("Partial write: %1/%2").arg(transferred).arg(n));
        }
    }

    void startRead() {
        // Manual reset keeps the event signalled until ResetEvent below, whoever looks at it; it
        // is made at the first read and kept until close.
        if (!readEvent_) readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!readEvent_) {
            const DWORD e = GetLastError();
            throw WinUsbPrinterException(QStringLiteral("CreateEvent"), int(e),
                                         QStringLiteral("Win32 error %1").arg(e));
        }
        readOverlapped_ = OVERLAPPED{};
        readOverlapped_.hEvent = readEvent_;
        ResetEvent(readEvent_);
        // The byte count is left out because read fetches it from the OVERLAPPED once the read has
        // finished.
        if (!ReadFile(read_, readBuffer_, sizeof readBuffer_, nullptr, &readOverlapped_)) {
            const DWORD e = GetLastError();
            if (e != ERROR_IO_PENDING && e != ERROR_MORE_DATA) {
                throw WinUsbPrinterException(QStringLiteral("ReadFile"), int(e),
                                             QStringLiteral("Win32 error %1").arg(e));
            }
        }
        // Set only when the read was accepted; after a throw it stays false, so nobody waits for a
        // read that never began.
        reading_ = true;
    }

    // Cancels the pending read and waits until Windows has let go of the buffer and the
    // OVERLAPPED; without a pending read it does nothing.
    void stopRead() {
        if (!reading_) return;
        CancelIoEx(read_, &readOverlapped_);
        DWORD ignored = 0;
        // The buffer belongs to the read until the cancel has landed.
        GetOverlappedResult(read_, &readOverlapped_, &ignored, TRUE);
        reading_ = false;
    }

    HANDLE read_;
    HANDLE write_;
    HANDLE writeEvent_;
    HANDLE readEvent_ = nullptr;
    // This and the buffer are members because a queued read outlives the call that started it.
    OVERLAPPED readOverlapped_{};
    char readBuffer_[64] = {};
    // True from the moment a read is accepted until its result is fetched or its cancel has
    // landed.
    bool reading_ = false;
    QString symbolic_;
    // Atomic because cancel sets it without taking writing_, while a write may be testing it.
    std::atomic<bool> cancelled_{false};
    std::mutex writing_;  // held by a running write
};

class SetupApiPrinterPort : public UsbPrinterPort {
public:
    // Walks the present USB printer interfaces, takes ids and address from each path and name,
    // hardware id and container from the registry, and drops incomplete entries. An interface
    // whose details cannot be read is skipped, and a failure to get the list gives an empty
    // result.
    std::vector<models::WinUSBPrinterDevice> printers() const override {
        std::vector<models::WinUSBPrinterDevice> found;
        DevInfoSet set(SetupDiGetClassDevsW(&kUsbPrint, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        if (set.h == INVALID_HANDLE_VALUE) return found;
        for (DWORD i = 0;; ++i) {
            SP_DEVICE_INTERFACE_DATA itf{};
            itf.cbSize = sizeof itf;
            if (!SetupDiEnumDeviceInterfaces(set.h, nullptr, &kUsbPrint, i, &itf)) {
                if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
                continue;
            }
            DWORD required = 0;
            // This call only asks for the size: it is expected to fail for want of a buffer, and
            // fills required.
            SetupDiGetDeviceInterfaceDetailW(set.h, &itf, nullptr, 0, &required, nullptr);
            if (required == 0) continue;
            std::vector<char> detailBuf(required, 0);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuf.data());
            // Windows expects the size of the fixed structure here, not that of the whole buffer
            // with the path.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA dev{};
            dev.cbSize = sizeof dev;
            if (!SetupDiGetDeviceInterfaceDetailW(set.h, &itf, detail, required, nullptr, &dev)) {
                continue;
            }
            models::WinUSBPrinterDevice d;
            d.symbolic = fromWide(detail->DevicePath);
            d.vid = WinUsbPaths::extractKey(d.symbolic, QStringLiteral("VID"));
            d.pid = WinUsbPaths::extractKey(d.symbolic, QStringLiteral("PID"));
            d.address = WinUsbPaths::extractUsbAddress(d.symbolic);
            d.name = nameFor(set.h, &dev);
            d.hardwareId = hardwareIdFor(set.h, &dev).value_or(QString());
            if (const auto inst = instanceId(set.h, &dev)) {
                d.containerId = containerIdOf(*inst).value_or(QString());
            }
            // The name is not among the conditions, so a printer with a poor name stays listed,
            // while one without, say, a container id is left out.
            if (d.vid.isEmpty() || d.pid.isEmpty() || d.address.isEmpty() ||
                d.hardwareId.isEmpty() || d.containerId.isEmpty()) {
                continue;
            }
            found.push_back(d);
        }
        // Merging after the filter keeps an incomplete entry from displacing a complete one of the
        // same device.
        return WinUsbPaths::dedupByBaseSymbolic(found);
    }

    // Opens the two pipes below the interface path, PIPE00 for reading and PIPE01 for writing,
    // both for overlapped I/O. It is all or nothing: if either pipe or the event fails, whatever
    // was opened is closed and nullptr comes back. On success the link owns all three handles.
    std::unique_ptr<UsbPrinterLink> open(const models::WinUSBPrinterDevice& d) override {
        if (d.symbolic.isEmpty()) return nullptr;
        const std::wstring readPath = wide(d.symbolic + QStringLiteral("\\PIPE00\\"));
        const std::wstring writePath = wide(d.symbolic + QStringLiteral("\\PIPE01\\"));
        HANDLE r = CreateFileW(readPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        HANDLE w = CreateFileW(writePath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        // Auto reset: the wait that sees a piece finish also clears the event for the next piece.
        HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // CreateFileW reports failure as INVALID_HANDLE_VALUE but CreateEventW as null, hence the
        // different tests.
        if (r == INVALID_HANDLE_VALUE || w == INVALID_HANDLE_VALUE || !e) {
            if (r != INVALID_HANDLE_VALUE) CloseHandle(r);
            if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
            if (e) CloseHandle(e);
            return nullptr;
        }
        return std::make_unique<Win32PrinterLink>(r, w, e, d.symbolic);
    }
};

}  // namespace

std::shared_ptr<UsbPrinterPort> makePlatformUsbPrinterPort() {
    return std::make_shared<SetupApiPrinterPort>();
}

}  // namespace rj::connector

#endif  // _WIN32
