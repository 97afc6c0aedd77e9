// What one received mDNS datagram costs: the reader alone on a printer's whole answer and on
// a message of looping names (each stopped at 32 steps), and the discovery gathering and
// reporting a printer from its answer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>

#include "ribbonjet/ipp/dns_message_builder.h"
#include "ribbonjet/ipp/dns_packet.h"
#include "ribbonjet/ipp/windows_ipp_mdns_discover.h"
#include "support/program_setup.h"

using namespace rj::ipp;
using namespace rj::ipp::test;

namespace {

QByteArray wholeAnswer() {
    return printerAnswer("Label printer", "kc33.local", 631,
                         {"UUID=8b630cdb-3164-30d3-4895-b6ef467b66ff", "ty=TOVIX KC33",
                          "rp=ipp/print", "pdl=image/pwg-raster", "txtvers=1"},
                         aData(192, 168, 4, 7));
}

// As many records as fit in a datagram, each owner a label and a pointer back to it.
QByteArray loopingNames() {
    QByteArray m = header(0, 0xFFFF) + QByteArray("\x01x", 2) + pointer(12);
    while (m.size() < 1400) m += pointer(12) + u16(1) + u16(1) + u32(60) + u16(0);
    return m;
}

void BM_ReadWholeAnswer(benchmark::State& state) {
    const QByteArray m = wholeAnswer();
    for (auto _ : state) {
        DnsPacket p(m);
        benchmark::DoNotOptimize(p.parse());
    }
    state.SetBytesProcessed(state.iterations() * m.size());
}
BENCHMARK(BM_ReadWholeAnswer);

void BM_ReadLoopingNames(benchmark::State& state) {
    const QByteArray m = loopingNames();
    for (auto _ : state) {
        DnsPacket p(m);
        benchmark::DoNotOptimize(p.parse());
    }
    state.SetBytesProcessed(state.iterations() * m.size());
}
BENCHMARK(BM_ReadLoopingNames);

void BM_DiscoverFromAnswer(benchmark::State& state) {
    const QByteArray m = wholeAnswer();
    const std::vector<LocalNetwork> networks = {{QHostAddress("192.168.4.20"), 24, 2, false}};
    const QHostAddress peer("192.168.4.7");
    int reported = 0;
    for (auto _ : state) {
        WindowsIppMdnsDiscover discover([&] { return networks; });
        auto sub = discover.eventStream().listen([&](const DiscoveredIppService&) { ++reported; });
        discover.handleDatagram(m, peer, 2);
    }
    if (reported != int(state.iterations())) state.SkipWithError("printer not reported");
}
BENCHMARK(BM_DiscoverFromAnswer);

}  // namespace

int main(int argc, char** argv) {
    return qm::bench::runBenchmarks(argc, argv);
}
