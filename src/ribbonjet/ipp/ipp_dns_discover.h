#pragma once
// DNS-SD discovery of IPP printers. The browsing is the platform's (avahi in the program, a
// fake in tests) behind DnsSdBrowser; this decides what is browsed, which services count and
// how found and lost printers are kept and reported.

#include <qcoro/qcorotask.h>

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/async/async_mutex.h"
#include "foundation/async/stream.h"

namespace rj::ipp {

struct IppDnsDevice {
    QString name;
    QString address;
    int port = 0;
    QString ty;
    QString uuid;

    IppDnsDevice() = default;
    IppDnsDevice(QString name, QString address, int port, QString ty, QString uuid)
        : name(std::move(name)),
          address(std::move(address)),
          port(port),
          ty(std::move(ty)),
          uuid(std::move(uuid)) {}
    bool operator==(const IppDnsDevice&) const = default;
};

// One service as the browser reports it.
struct DnsSdService {
    QString name;
    QString host;
    int port = 0;
    QStringList addresses;
    // Keys to values; a key without a value maps to none. None: no TXT record at all.
    std::optional<std::map<QString, std::optional<QByteArray>>> txt;
    int interfaceIndex = -1;  // where it was resolved, -1 when unknown
};

enum class DnsSdChange { found, lost };

class DnsSdBrowser {
public:
    using Listener = std::function<void(const DnsSdService&, DnsSdChange)>;
    virtual ~DnsSdBrowser() = default;
    // Browses the type, resolving each service with IPv4 lookup; throws when it cannot start.
    virtual QCoro::Task<void> startBrowse(QString serviceType, Listener listener) = 0;
    virtual QCoro::Task<void> stopBrowse() = 0;
};

// An IPv4 network of this computer.
struct LocalNetwork {
    QHostAddress address;
    int prefixLength = 0;
    int interfaceIndex = -1;
    bool loopback = false;

    static std::vector<LocalNetwork> current();
};

// Whether an announced address may be printed to: an IPv4 host address in one of the local
// networks (loopback only when it was resolved on the loopback interface), never 0/8,
// multicast, or a broadcast address.
bool isReachableLocalAddress(const QHostAddress& address, int interfaceIndex,
                             const std::vector<LocalNetwork>& networks);

class IppDnsDiscover {
public:
    using BrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>()>;
    using NetworkSource = std::function<std::vector<LocalNetwork>()>;

    static IppDnsDiscover& instance();
    // Without a factory nothing is browsed.
    static void setBrowserFactory(BrowserFactory factory);
    static void setNetworkSource(NetworkSource source);

    // Stops a running browse, then starts a new one (3 attempts); never fails.
    QCoro::Task<void> startDiscovery();
    // Ends the browse (waiting at most 2 s) and forgets the devices.
    QCoro::Task<void> stopDiscovery();
    // A view of the devices; its first listener makes every known device come again.
    qm::Stream<IppDnsDevice> eventStream();
    const std::vector<IppDnsDevice>& devices() const { return devices_; }
    bool isBrowsing() const { return browser_ != nullptr; }

private:
    IppDnsDiscover() = default;
    void onServiceChanged(const DnsSdService& service, DnsSdChange change);

    qm::StreamController<IppDnsDevice> events_{qm::StreamKind::broadcast};
    std::unique_ptr<DnsSdBrowser> browser_;
    std::uint64_t generation_ = 0;
    std::vector<IppDnsDevice> devices_;
    qm::AsyncMutex lock_;
};

}  // namespace rj::ipp
