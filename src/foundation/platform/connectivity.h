#pragma once
// Whether a network connection is up. The process-wide ConnectivityService is made on first
// use; on Linux it reads the kernel's interface list, elsewhere it cannot tell from Qt Core and
// answers "connected" until the application installs a service of its own (setInstance).

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <memory>

namespace qm {

enum class ConnectivityKind { bluetooth, wifi, ethernet, mobile, none, vpn, other };

class ConnectivityService {
public:
    virtual ~ConnectivityService() = default;
    // The kinds of connection that are up; [none] when there is none.
    virtual QCoro::Task<QList<ConnectivityKind>> checkConnectivity() = 0;

    static ConnectivityService& instance();
    // Replaces the process-wide service (the application at start-up, tests).
    static void setInstance(std::unique_ptr<ConnectivityService> service);
};

// Reads /sys/class/net (or another folder laid out the same way): an interface counts when its
// operstate is "up" (or "unknown" with carrier 1); loopback is skipped.
class SysfsConnectivityService : public ConnectivityService {
public:
    explicit SysfsConnectivityService(QString root = QStringLiteral("/sys/class/net"));
    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override;
    QList<ConnectivityKind> read() const;

private:
    QString root_;
};

// True when the kinds include a mobile, Wi-Fi or Ethernet connection; a VPN, Bluetooth or
// other link alone does not count.
bool includesNetwork(const QList<ConnectivityKind>& kinds);

QCoro::Task<bool> connectedToNetwork();
QCoro::Task<bool> isConnectedToNetwork();

}  // namespace qm
