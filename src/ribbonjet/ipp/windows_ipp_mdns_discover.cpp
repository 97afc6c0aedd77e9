// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/ipp/windows_ipp_mdns_discover.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace rj::ipp {

namespace {

// The IPv4 multicast DNS group. The main socket joins it to hear multicast answers; the interface
// sockets only send to it.
const QHostAddress kGroup(QStringLiteral("224.0.0.251"));

// Deleted later: the run may end inside one of the socket's own signals.
void drop(std::unique_ptr<QUdpSocket>& socket) {
    // stop() can run more than once, for instance in stopDiscovery() and again in the destructor,
    // so an empty pointer is normal here.
    if (!socket) return;
    // At exit, after the application: its notifiers are gone with the event loop.
    if (!QCoreApplication::instance()) {
        (void)socket.release();
        return;
    }
    // The readyRead handler holds the discoverer's this, and deleteLater leaves the socket alive
    // until the event loop runs. Cutting the connections first keeps a late datagram from calling
    // into a discoverer that is already gone.
    socket->disconnect();
    socket->close();
    socket.release()->deleteLater();
}

void prepare(QUdpSocket& socket) {
    // Broadcast is on for every Qt UDP socket; the hop limit is the mDNS one.
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 255);
}

}  // namespace

// An empty source is replaced here, so networks_ can be called without a check. It is called anew
// for each datagram, not once per run.
WindowsIppMdnsDiscover::WindowsIppMdnsDiscover(NetworkSource networks)
    : networks_(networks ? std::move(networks)
                         : NetworkSource([] { return LocalNetwork::current(); })) {}

WindowsIppMdnsDiscover::~WindowsIppMdnsDiscover() {
    stop();
}

// Nothing is awaited inside, so the whole setup runs in one go. A second call during a run changes
// nothing. Failure to bind raises no error: the task ends normally and isRunning() is false
// afterwards.
QCoro::Task<void> WindowsIppMdnsDiscover::startDiscovery() {
    if (isRunning_) co_return;
    isRunning_ = true;
    services_.clear();
    hostAddresses_.clear();
    // stop() leaves this set alone; emptying it here is what lets a new run report the same
    // printers again.
    emittedUuids_.clear();

    mainSocket_ = std::make_unique<QUdpSocket>();
    // Port 5353 is often held already by the system's own mDNS service, so the address must be
    // shared for the bind to succeed.
    if (!mainSocket_->bind(QHostAddress::AnyIPv4, kMdnsPort,
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        stop();
        co_return;
    }
    prepare(*mainSocket_);
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // The IPv4 addresses of one interface without loopback; an interface with none is neither
    // joined nor given a socket.
    auto ownAddresses = [](const QNetworkInterface& i) {
        QList<QHostAddress> out;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                out.append(e.ip());
        }
        return out;
    };
    for (const QNetworkInterface& i : interfaces) {
        // Joined once per interface, however many addresses it has. A join that names no interface
        // would leave the choice of network to the system.
        if (!ownAddresses(i).isEmpty()) mainSocket_->joinMulticastGroup(kGroup, i);
    }
    listen(mainSocket_.get());

    const QByteArray unicastQuery = DnsPacket::buildQuery(true);
    for (const QNetworkInterface& i : interfaces) {
        for (const QHostAddress& a : ownAddresses(i)) {
            auto socket = std::make_unique<QUdpSocket>();
            // Port 0 lets the system pick a free port, to which unicast answers come back. An
            // address that cannot be bound is skipped and the others go on.
            if (!socket->bind(a, 0)) continue;
            prepare(*socket);
            listen(socket.get());
            socket->writeDatagram(unicastQuery, kGroup, kMdnsPort);
            // The handler keeps the raw pointer, which stays valid because moving the unique_ptr
            // does not move the socket.
            interfaceSockets_.push_back(std::move(socket));
        }
    }
    sendMulticastQuery();
    // The first round has just been sent, so the timer only repeats it. It reuses the sockets made
    // above; an address gained during the run gets its own socket in the next run.
    queryTimer_ = qm::Timer::periodic(kQueryIntervalMs, [this] { sendQueries(); });
}

QCoro::Task<void> WindowsIppMdnsDiscover::stopDiscovery() {
    stop();
    co_return;
}

// Also the way out after a failed bind. Clearing the flag makes a read loop that is still under
// way leave after its current datagram.
void WindowsIppMdnsDiscover::stop() {
    isRunning_ = false;
    queryTimer_.cancel();
    drop(mainSocket_);
    for (auto& s : interfaceSockets_) drop(s);
    interfaceSockets_.clear();
    services_.clear();
    hostAddresses_.clear();
}

void WindowsIppMdnsDiscover::listen(QUdpSocket* socket) {
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [this, socket] {
        // Drained to the end, because Qt does not emit readyRead again for new datagrams while an
        // earlier one is left unread.
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = socket->receiveDatagram();
            if (!d.isValid()) break;
            handleDatagram(d.data(), d.senderAddress(), int(d.interfaceIndex()));
            // The run may have ended inside a listener of the event stream.
            if (!isRunning_) return;
        }
    });
}

void WindowsIppMdnsDiscover::sendMulticastQuery() {
    if (mainSocket_) mainSocket_->writeDatagram(DnsPacket::buildQuery(false), kGroup, kMdnsPort);
}

void WindowsIppMdnsDiscover::sendQueries() {
    sendMulticastQuery();
    const QByteArray query = DnsPacket::buildQuery(true);
    for (const auto& s : interfaceSockets_) s->writeDatagram(query, kGroup, kMdnsPort);
}

// The sender is checked before the bytes are parsed, and one network list serves the sender and
// the A records alike. Printers are reported only after the whole message is applied, so the order
// of records inside it does not matter.
void WindowsIppMdnsDiscover::handleDatagram(const QByteArray& bytes, const QHostAddress& sender,
                                            int interfaceIndex) {
    const std::vector<LocalNetwork> networks = networks_();
    if (!isReachableLocalAddress(sender, interfaceIndex, networks)) return;
    std::vector<DnsRecord> records;
    try {
        // Parsing finishes before the first record is applied, so a malformed message leaves the
        // entries untouched.
        records = DnsPacket(bytes).parse();
    } catch (const DnsFormatError&) {
        return;
    }
    if (records.empty()) return;
    for (const DnsRecord& r : records) applyRecord(r, interfaceIndex, networks);
    emitReady();
}

// Finds the entry by its exact name or appends an empty one. The reference holds only until the
// next insertion, which may move the vector's elements.
WindowsIppMdnsDiscover::ServiceEntry& WindowsIppMdnsDiscover::entry(const QString& name) {
    for (ServiceEntry& e : services_) {
        if (e.instanceName == name) return e;
    }
    services_.push_back(ServiceEntry{name, {}, {}, {}, {}});
    return services_.back();
}

void WindowsIppMdnsDiscover::applyRecord(const DnsRecord& r, int interfaceIndex,
                                         const std::vector<LocalNetwork>& networks) {
    // A goodbye removes nothing.
    if (r.ttl == 0) return;
    switch (r.type) {
        // A PTR carries the instance name in its data, while TXT and SRV carry it as the record's
        // own name. Whichever comes first creates the entry.
        case DnsRecord::kPtr:
            if (r.ptrName.endsWith(kServiceSuffix)) entry(r.ptrName);
            break;
        case DnsRecord::kA:
            if (r.address == QLatin1String("0.0.0.0")) break;
            if (!isReachableLocalAddress(QHostAddress(r.address), interfaceIndex, networks)) break;
            // Kept even when no service names this host yet: an SRV that arrives later looks its
            // target up here. If the SRV came first, the loop below fills the entries that wait
            // for the address.
            hostAddresses_[r.name] = r.address;
            for (ServiceEntry& e : services_) {
                if (e.target == r.name && !e.address) e.address = r.address;
            }
            break;
        case DnsRecord::kTxt:
            if (r.name.endsWith(kServiceSuffix)) {
                ServiceEntry& e = entry(r.name);
                // Merged key by key: a later TXT record overwrites the values it repeats and
                // leaves the other keys in place.
                for (const auto& [k, v] : r.txt) e.txt[k] = v;
            }
            break;
        case DnsRecord::kSrv:
            if (r.name.endsWith(kServiceSuffix)) {
                ServiceEntry& e = entry(r.name);
                e.target = r.srvTarget;
                e.port = r.srvPort;
                if (!e.address) {
                    const auto it = hostAddresses_.find(r.srvTarget);
                    if (it != hostAddresses_.end()) e.address = it->second;
                }
            }
            break;
        default:
            break;
    }
}

// Collects the entries that have become complete and were not reported in this run, then sends
// them. An entry that still lacks something stays and is tried again after the next message.
void WindowsIppMdnsDiscover::emitReady() {
    // Copied first: a listener may stop the run, which empties the entries.
    std::vector<DiscoveredIppService> ready;
    for (ServiceEntry& e : services_) {
        const auto uuid = e.txt.find(QStringLiteral("UUID"));
        const auto ty = e.txt.find(QStringLiteral("ty"));
        if (uuid == e.txt.end() || uuid->second.isEmpty() || ty == e.txt.end() ||
            ty->second.isEmpty() || !e.port)
            continue;
        if (!e.address && e.target) {
            const auto it = hostAddresses_.find(*e.target);
            if (it != hostAddresses_.end()) e.address = it->second;
        }
        if (!e.address || e.address->isEmpty() || emittedUuids_.count(uuid->second)) continue;
        // Keyed by UUID, not by name: repeated answers stay silent, and two instances with the
        // same UUID give one report.
        emittedUuids_.insert(uuid->second);
        QString name = e.instanceName;
        // "Office._ipp._tcp.local" is reported as "Office".
        if (name.endsWith(kServiceSuffix)) name.chop(kServiceSuffix.size());
        ready.push_back({name, *e.address, *e.port, uuid->second, ty->second, e.txt});
    }
    for (DiscoveredIppService& s : ready) events_.add(std::move(s));
}

}  // namespace rj::ipp
