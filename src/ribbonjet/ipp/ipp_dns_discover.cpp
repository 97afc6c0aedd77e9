// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/ipp/ipp_dns_discover.h"

#include <QNetworkInterface>

#include "foundation/async/clock.h"

namespace rj::ipp {

namespace {

// A function-local static is built on first use, so the setter works even during the static
// initialisation of another file. It starts empty, which startDiscovery() takes as nothing to
// browse.
IppDnsDiscover::BrowserFactory& browserFactory() {
    static IppDnsDiscover::BrowserFactory factory;
    return factory;
}

IppDnsDiscover::NetworkSource& networkSource() {
    static IppDnsDiscover::NetworkSource source = [] { return LocalNetwork::current(); };
    return source;
}

}  // namespace

// Gives one entry for each IPv4 address, so an interface with two addresses appears twice.
std::vector<LocalNetwork> LocalNetwork::current() {
    std::vector<LocalNetwork> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            out.push_back({e.ip(), e.prefixLength(), i.index(),
                           bool(i.flags() & QNetworkInterface::IsLoopBack)});
        }
    }
    return out;
}

bool isReachableLocalAddress(const QHostAddress& address, int interfaceIndex,
                             const std::vector<LocalNetwork>& networks) {
    bool ok = false;
    const quint32 a = address.toIPv4Address(&ok);
    if (!ok) return false;
    if ((a >> 24) == 0 || (a >> 28) == 0xE || a == 0xFFFFFFFFu) return false;
    for (const LocalNetwork& n : networks) {
        if (n.prefixLength < 0 || n.prefixLength > 32) continue;
        const quint32 mask = n.prefixLength == 0 ? 0 : ~0u << (32 - n.prefixLength);
        const quint32 net = n.address.toIPv4Address();
        if ((a & mask) != (net & mask)) continue;
        // On a different interface the search goes on instead of failing, as a later network may
        // still match.
        if (n.loopback) {
            if (interfaceIndex == n.interfaceIndex) return true;
            continue;
        }
        // The network's own broadcast address is no printer.
        if (n.prefixLength < 31 && (a | mask) == 0xFFFFFFFFu) return false;
        return true;
    }
    return false;
}

IppDnsDiscover& IppDnsDiscover::instance() {
    // Never deleted, so callbacks that hold this stay valid while statics are destroyed at exit.
    static IppDnsDiscover* one = new IppDnsDiscover();
    return *one;
}

void IppDnsDiscover::setBrowserFactory(BrowserFactory factory) {
    browserFactory() = std::move(factory);
}

void IppDnsDiscover::setNetworkSource(NetworkSource source) {
    networkSource() = std::move(source);
}

QCoro::Task<void> IppDnsDiscover::startDiscovery() {
    co_await stopDiscovery();
    qm::AsyncMutex::Guard guard = co_await lock_.lock();
    // Another start may have set browser_ while this one waited for the lock; that browse is then
    // kept.
    if (browser_ || !browserFactory()) co_return;
    // The listener keeps this number, and a later stop or start changes generation_, so its calls
    // no longer count.
    const std::uint64_t generation = ++generation_;
    std::int64_t delay = 500;
    // Each attempt takes a new browser from the factory. The waits between them are 500 and 1000
    // ms, and a third failure to start is logged instead of thrown.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::unique_ptr<DnsSdBrowser> browser = browserFactory()();
        try {
            co_await browser->startBrowse(QStringLiteral("_ipp._tcp"),
                                          [this, generation](const DnsSdService& s, DnsSdChange c) {
                                              if (generation == generation_) onServiceChanged(s, c);
                                          });
            // Stored only once the browse has started, so isBrowsing() stays false during the
            // attempts.
            browser_ = std::move(browser);
            co_return;
        } catch (const std::exception& e) {
            if (attempt == 3) {
                qWarning("Error starting discovery: %s", e.what());
                co_return;
            }
        }
        co_await qm::delayMs(delay);
        delay = std::min<std::int64_t>(delay * 2, 1000);
    }
}

QCoro::Task<void> IppDnsDiscover::stopDiscovery() {
    if (!browser_) co_return;
    // Moved out before the wait: isBrowsing() is false at once, a second stop returns immediately,
    // and the local keeps the browser alive until stopBrowse() has finished.
    std::unique_ptr<DnsSdBrowser> browser = std::move(browser_);
    devices_.clear();
    ++generation_;  // late callbacks of the old browse are dropped
    try {
        co_await browser->stopBrowse();
    } catch (const std::exception& e) {
        qWarning("Error stopping discovery: %s", e.what());
    }
}

void IppDnsDiscover::onServiceChanged(const DnsSdService& service, DnsSdChange change) {
    if (change == DnsSdChange::lost) {
        if (service.addresses.isEmpty()) return;
        const QString first = service.addresses.first();
        // Matches on the first address, the one stored when a service is found. The removal is not
        // sent to events_, so listeners hear only of found devices.
        std::erase_if(devices_, [&](const IppDnsDevice& d) { return d.address == first; });
        return;
    }
    if (service.name.isEmpty() || !service.txt || service.addresses.isEmpty() ||
        service.host.isEmpty() || service.port <= 0) {
        return;
    }
    const auto& txt = *service.txt;
    const auto uuid = txt.find(QStringLiteral("UUID"));
    const auto ty = txt.find(QStringLiteral("ty"));
    // Both keys must be present, but either may lack a value; it then becomes an empty string.
    if (uuid == txt.end() || ty == txt.end()) return;
    const QString address = service.addresses.first();
    // The network source is asked again for each service that gets this far, so a change of
    // network counts without a new browse.
    if (!isReachableLocalAddress(QHostAddress(address), service.interfaceIndex,
                                 networkSource()())) {
        return;
    }
    const auto text = [](const std::optional<QByteArray>& v) {
        return v ? QString::fromLatin1(*v) : QString();
    };
    devices_.emplace_back(service.name, address, service.port, text(ty->second),
                          text(uuid->second));
    events_.add(devices_.back());
}

// Each call makes a view of its own over events_; the shared State ties the view's listen and
// cancel callbacks to the same subscription.
qm::Stream<IppDnsDevice> IppDnsDiscover::eventStream() {
    qm::StreamController<IppDnsDevice> view(qm::StreamKind::broadcast);
    struct State {
        qm::StreamSubscription source;
        bool listening = false;
    };
    auto state = std::make_shared<State>();
    auto viewAdd = [view](const IppDnsDevice& d) mutable { view.add(d); };
    view.setOnListen([this, state, viewAdd] {
        if (state->listening) return;
        state->listening = true;
        // Subscribes before the replay, otherwise this view would miss it. The replay goes through
        // events_, so other views that are listening get the known devices again too.
        state->source = events_.stream().listen(viewAdd);
        // A copy, because a listener may cause devices_ to change while the loop runs.
        const std::vector<IppDnsDevice> known = devices_;
        for (const IppDnsDevice& d : known) events_.add(d);
    });
    view.setOnCancel([state] {
        // Lets the next listener subscribe and trigger the replay again.
        state->listening = false;
        state->source.cancel();
    });
    return view.stream();
}

}  // namespace rj::ipp
