#pragma once
// The IPP connector's own multicast DNS discovery, beside the platform's DNS-SD browser: it
// asks for "_ipp._tcp.local" every 2 seconds on every IPv4 network of the computer, gathers
// the PTR, SRV, TXT and A records of the answers and reports each printer once per run as
// soon as its address, port, "UUID" and "ty" are known. It needs no daemon, never answers
// queries and swallows every error. (The name is the system's; it runs on every platform.)

#include <qcoro/qcorotask.h>

#include <QHostAddress>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "foundation/async/clock.h"
#include "foundation/async/stream.h"
#include "ribbonjet/ipp/dns_packet.h"
#include "ribbonjet/ipp/ipp_dns_discover.h"

class QUdpSocket;

namespace rj::ipp {

struct DiscoveredIppService {
    QString name;
    QString host;
    int port = 0;
    QString uuid;
    QString ty;
    std::map<QString, QString> txt;

    bool operator==(const DiscoveredIppService&) const = default;
};

class WindowsIppMdnsDiscover {
public:
    static constexpr int kQueryIntervalMs = 2000;
    static constexpr quint16 kMdnsPort = 5353;
    static inline const QString kServiceSuffix = QStringLiteral("._ipp._tcp.local");

    using NetworkSource = std::function<std::vector<LocalNetwork>()>;

    // Answers count only from and for the networks the source lists (the computer's own by
    // default).
    explicit WindowsIppMdnsDiscover(NetworkSource networks = {});
    ~WindowsIppMdnsDiscover();
    WindowsIppMdnsDiscover(const WindowsIppMdnsDiscover&) = delete;
    WindowsIppMdnsDiscover& operator=(const WindowsIppMdnsDiscover&) = delete;

    QCoro::Task<void> startDiscovery();
    QCoro::Task<void> stopDiscovery();
    qm::Stream<DiscoveredIppService> eventStream() { return events_.stream(); }
    bool isRunning() const { return isRunning_; }
    // Sockets that query with the unicast-answer bit, one per local IPv4 address.
    int interfaceSocketCount() const { return int(interfaceSockets_.size()); }

    // One received message: dropped unless the sender lies in a local network (loopback only
    // when it came in on the loopback interface); an A record's address must too.
    void handleDatagram(const QByteArray& bytes, const QHostAddress& sender, int interfaceIndex);

private:
    struct ServiceEntry {
        QString instanceName;
        std::optional<QString> target;
        std::optional<int> port;
        std::optional<QString> address;
        std::map<QString, QString> txt;
    };

    void stop();
    void listen(QUdpSocket* socket);
    void sendQueries();
    void sendMulticastQuery();
    ServiceEntry& entry(const QString& instanceName);
    void applyRecord(const DnsRecord& record, int interfaceIndex,
                     const std::vector<LocalNetwork>& networks);
    void emitReady();

    NetworkSource networks_;
    qm::StreamController<DiscoveredIppService> events_{qm::StreamKind::broadcast};
    std::unique_ptr<QUdpSocket> mainSocket_;
    std::vector<std::unique_ptr<QUdpSocket>> interfaceSockets_;
    qm::Timer queryTimer_;
    bool isRunning_ = false;
    std::vector<ServiceEntry> services_;  // in insertion order, unique by instance name
    std::map<QString, QString> hostAddresses_;
    std::set<QString> emittedUuids_;
};

}  // namespace rj::ipp
