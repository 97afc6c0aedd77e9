#pragma once
// The platform's DNS-SD browser on Linux: the avahi daemon, reached through avahi-client
// driven by the Qt event loop (socket notifiers and clock timers in place of its own poll).

#include <memory>

#include "ribbonjet/ipp/ipp_dns_discover.h"

namespace rj::ipp {

class AvahiBrowser : public DnsSdBrowser {
public:
    AvahiBrowser();
    ~AvahiBrowser() override;
    // Throws when the daemon cannot be reached.
    QCoro::Task<void> startBrowse(QString serviceType, Listener listener) override;
    QCoro::Task<void> stopBrowse() override;

    // Installs avahi as the browser of IppDnsDiscover.
    static void install();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace rj::ipp
