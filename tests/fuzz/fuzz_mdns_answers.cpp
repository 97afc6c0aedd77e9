// Multicast DNS answers from anyone on the network: the message reader alone, then the
// discovery gathering the records of a run of datagrams (each input split at its first bytes'
// word into two datagrams, so a record may rely on an earlier one).
#include "fuzz/fuzz_support.h"
#include "ribbonjet/ipp/dns_packet.h"
#include "ribbonjet/ipp/windows_ipp_mdns_discover.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const QByteArray bytes = qm::fuzz::bytesOf(data + 2, size - 2);
    try {
        rj::ipp::DnsPacket packet(bytes);
        (void)packet.parse();
    } catch (const rj::ipp::DnsFormatError&) {
    }
    static const std::vector<rj::ipp::LocalNetwork> networks = {
        {QHostAddress("127.0.0.1"), 8, 1, true},
        {QHostAddress("192.168.4.20"), 24, 2, false},
    };
    rj::ipp::WindowsIppMdnsDiscover discover([] { return networks; });
    const qsizetype cut = bytes.isEmpty() ? 0 : ((data[0] << 8) | data[1]) % (bytes.size() + 1);
    const QHostAddress peer(QStringLiteral("192.168.4.7"));
    discover.handleDatagram(bytes.left(cut), peer, 2);
    discover.handleDatagram(bytes.mid(cut), peer, 2);
    return 0;
}
