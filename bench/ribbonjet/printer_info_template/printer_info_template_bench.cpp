// Cost of filling the template registry at start-up and of recognising a found device: a scan
// asks once per device it sees, over every template in order.

#include <benchmark/benchmark.h>

#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/program_setup.h"

using namespace rj::templates;
using namespace rj::models;

namespace {

BluetoothDeviceModel named(const char* name) {
    return {QStringLiteral("aa:bb"), QString::fromLatin1(name), std::nullopt,
            rj::enums::BluetoothModel::ble, std::nullopt};
}

// All 62 built-ins read from their JSON, patterns compiled.
void BM_InitAllBuiltins(benchmark::State& state) {
    for (auto _ : state) {
        PrinterTemplatesUtil::init();
        benchmark::DoNotOptimize(PrinterTemplatesUtil::printerInfoTemplates().size());
    }
}
BENCHMARK(BM_InitAllBuiltins)->Unit(benchmark::kMicrosecond);

// A device the last template accepts, and one none accepts: both test every template.
void BM_BluetoothLookup(benchmark::State& state, const char* name) {
    PrinterTemplatesUtil::init();
    const BluetoothDeviceModel device = named(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(device));
    }
}
BENCHMARK_CAPTURE(BM_BluetoothLookup, last, "belva-A4-0001");
BENCHMARK_CAPTURE(BM_BluetoothLookup, none, "Someone's headphones");

void BM_WinUsbLookupMiss(benchmark::State& state) {
    PrinterTemplatesUtil::init();
    WinUSBPrinterDevice device;
    device.vid = QStringLiteral("6B4E");
    device.pid = QStringLiteral("9999");
    device.hardwareId = QStringLiteral("USBPRINT\\NOBODY");
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(device));
    }
}
BENCHMARK(BM_WinUsbLookupMiss);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
