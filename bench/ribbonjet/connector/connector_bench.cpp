// What the transports add per block of a print job: the module channel codec for one 512-byte
// send, and one bulk-transfer request (4 KiB, and a 280 KiB job) through the libusb worker
// thread, its bytes as one binary value or, as messages once carried them, as a list of
// integers.
// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "ribbonjet/connector/modules/module_channels.h"
#include "ribbonjet/connector/usb/libusb_isolate_worker.h"
#include "support/program_setup.h"

using namespace rj::connector;
using modules::ModuleCodec;
using modules::ModuleEnum;
using modules::ModuleList;
using modules::ModuleRecord;
using modules::ModuleValue;

namespace {

// QCoreApplication keeps references to argc and argv, so both are statics that live as long as the
// application object. The first call builds it and later calls return the same one.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "connector_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

void turnUntil(const std::function<bool()>& done) {
    // The predicate is tested before the first turn, so work that has already finished costs no
    // turn of the event loop.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void BM_ModuleSendMessage(benchmark::State& state) {
    const ModuleValue cb = ModuleRecord{130,
                                        {QStringLiteral("AA:BB:CC:00:00:07"), ModuleValue(), 3,
                                         ModuleEnum{138, 2}, ModuleList{}, true, false}};
    const ModuleValue peripheral =
        ModuleRecord{134,
                     {ModuleValue(), cb, 7, ModuleRecord{132, {}}, true, ModuleEnum{137, 1}, 0, 20,
                      ModuleEnum{135, 0}, ModuleEnum{136, 0}}};
    // Built once, outside the timed loop, so an iteration pays for one encode and one decode of
    // the nested records and the 512 bytes, not for making them.
    const ModuleValue message = ModuleList{peripheral, QByteArray(512, 'x')};
    for (auto _ : state) {
        const QByteArray bytes = ModuleCodec::feasy().encode(message);
        benchmark::DoNotOptimize(ModuleCodec::feasy().decode(bytes));
    }
}
BENCHMARK(BM_ModuleSendMessage);

// One device that takes every transfer at once.
class InstantApi : public LibusbApi {
public:
    int init() override { return 0; }
    void exit() override {}
    int getDeviceList(DeviceList& out) override {
        // The address of the member stands for the device, and open() hands out the same address
        // as the handle; nothing here reads through it.
        out = {{&device_}, {}};
        return 1;
    }
    int getDeviceDescriptor(Device, UsbDeviceDescriptor& out) override {
        out = {};
        return 0;
    }
    int getConfigDescriptor(Device, int, UsbConfigDescriptor& out) override {
        out = {};
        return 0;
    }
    int getBusNumber(Device) override { return 1; }
    int getDeviceAddress(Device) override { return 1; }
    int open(Device, Handle& out) override {
        out = &device_;
        return 0;
    }
    void close(Handle) override {}
    int getStringDescriptorAscii(Handle, int, unsigned char*, int) override { return 0; }
    int claimInterface(Handle, int) override { return 0; }
    int releaseInterface(Handle, int) override { return 0; }
    int bulkTransfer(Handle, int, unsigned char*, int length, int* transferred, unsigned) override {
        *transferred = length;
        return 0;
    }
    int interruptTransfer(Handle h, int e, unsigned char* d, int length, int* transferred,
                          unsigned t) override {
        return bulkTransfer(h, e, d, length, transferred, t);
    }
    int controlTransfer(Handle, int, int, int, int, unsigned char*, int length, unsigned) override {
        // libusb returns the byte count from a control transfer, where the bulk call returns 0 and
        // reports its count through a pointer.
        return length;
    }
    bool hasHotplug() override { return false; }
    // -12 is libusb's code for an unsupported operation, in keeping with hasHotplug() returning
    // false.
    int registerHotplug(int, HotplugCallback, int&) override { return -12; }
    void deregisterHotplug(int) override {}
    int handleEventsNonBlocking() override { return 0; }

private:
    int device_ = 0;
};

// Runs one request to its end.
void request(LibusbIsolateWorker& worker, const QString& type, const qm::Json& params) {
    bool finished = false;
    // The lambda captures nothing: its closure dies at the end of this statement while the
    // coroutine may still be suspended. Type and params are copied into the coroutine's frame, and
    // the flag's address stays valid because turnUntil holds this function open until it is set.
    [](LibusbIsolateWorker& w, QString t, qm::Json p, bool* out) -> QCoro::Task<void> {
        QCoro::Task<LibusbIsolateResponse> r = w.sendRequest(t, p);
        co_await std::move(r);
        *out = true;
    }(worker, type, params, &finished);
    turnUntil([&] { return finished; });
}

void BM_LibusbBulkRequest(benchmark::State& state, bool asList) {
    // The application object has to exist before the worker starts, since turnUntil drives its
    // event loop.
    app();
    LibusbIsolateWorker worker(
        []() -> std::shared_ptr<LibusbApi> { return std::make_shared<InstantApi>(); });
    bool started = false;
    [](LibusbIsolateWorker& w, bool* out) -> QCoro::Task<void> {
        QCoro::Task<bool> s = w.start();
        co_await std::move(s);
        *out = true;
    }(worker, &started);
    turnUntil([&] { return started; });
    // Initialising and opening the device come before the first transfer and stay outside the
    // timed loop.
    request(worker, QStringLiteral("init"), qm::Json::object());
    request(worker, QStringLiteral("openDevice"), {{"busNumber", 1}, {"deviceAddress", 1}});
    const int size = int(state.range(0));
    for (auto _ : state) {
        QByteArray bytes(size, '\0');
        // The pattern repeats every 256 bytes: index 300 stores 44.
        for (int i = 0; i < size; ++i) bytes[i] = char(i);
        // Made in both variants, so the list timing includes this conversion as well as the
        // building of the array.
        qm::Json data = usbBytesToJson(bytes);
        if (asList) {
            data = qm::Json::array();
            // The cast through quint8 keeps values in 0 to 255; where char is signed, byte 200
            // would otherwise enter the list as -56.
            for (char c : bytes) data.push_back(int(quint8(c)));
        }
        const qm::Json params = {{"endpoint", 2}, {"data", std::move(data)}, {"timeout", 5000}};
        request(worker, QStringLiteral("bulkTransfer"), params);
    }
    bool stopped = false;
    [](LibusbIsolateWorker& w, bool* out) -> QCoro::Task<void> {
        co_await w.stop();
        *out = true;
    }(worker, &stopped);
    // The worker is a local, so its stop is awaited before it is destroyed.
    turnUntil([&] { return stopped; });
    // Counts payload bytes, not the size of the JSON, so the rates of both variants compare
    // directly.
    state.SetBytesProcessed(state.iterations() * size);
}
// Each Arg reaches the function as state.range(0), here 4,096 and 286,720 bytes; the last argument
// selects the form of the data.
BENCHMARK_CAPTURE(BM_LibusbBulkRequest, bytes, false)
    ->Arg(4096)
    ->Arg(280 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibusbBulkRequest, list, true)
    ->Arg(4096)
    ->Arg(280 * 1024)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
