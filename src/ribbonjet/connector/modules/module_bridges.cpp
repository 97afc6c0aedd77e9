// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/modules/module_bridges.h"

#include <QDebug>

#include "ribbonjet/models/uint8_list_ext.h"

namespace rj::connector::modules {

namespace {

const QString kFeasy = QStringLiteral("feasy");
const QString kIvt = QStringLiteral("ivt");

// A null or a value of another type counts as false, so a malformed argument reads as a refusal
// instead of throwing.
bool flag(const ModuleValue& v) {
    const bool* b = std::get_if<bool>(&v);
    return b && *b;
}

// A value of another type gives an empty array, which receiveData still passes on to its
// listeners.
QByteArray bytes(const ModuleValue& v) {
    const QByteArray* b = std::get_if<QByteArray>(&v);
    return b ? *b : QByteArray();
}

}  // namespace

ModuleBridgeBase::ModuleBridgeBase(MessageChannelHub& hub, const ModuleCodec& codec, QString family,
                                   QString hostApi)
    : host_(hub, codec, std::move(family), std::move(hostApi)) {}

// Races the host's reply against a timer. Both settle the same Pending through the Safe helpers,
// so whichever comes second must be tolerated there; a reply after 5000 ms no longer reaches the
// caller, who has already got the "timeout" error.
QCoro::Task<ModuleValue> ModuleBridgeBase::call(QString method, ModuleValue args) {
    qm::Pending<ModuleValue> result;
    qm::Timer bound = qm::Timer::singleShot(kCallTimeoutMs, [result, method]() mutable {
        qm::znCompleteErrorSafe(result, ChannelError(QStringLiteral("timeout"),
                                                     method + QStringLiteral(" had no reply")));
    });
    // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
    // first suspension, while parameters live in the coroutine frame. The host is still a
    // reference, so the bridge must outlive the call.
    [](ModuleHostApi& host, QString m, ModuleValue a,
       qm::Pending<ModuleValue> out) -> QCoro::Task<void> {
        try {
            QCoro::Task<ModuleValue> t = host.call(m, a);
            ModuleValue v = co_await std::move(t);
            qm::znCompleteSafe(out, std::move(v));
        } catch (...) {
            qm::znCompleteErrorSafe(out, std::current_exception());
        }
    }(host_, method, std::move(args), result);
    co_return co_await result;
}

// Used for operations whose real outcome arrives through a callback. Nobody awaits this coroutine,
// so it has to catch the failure itself; the caller then learns of it only through its own timer.
void ModuleBridgeBase::post(QString method, ModuleValue args) {
    [](ModuleBridgeBase* self, QString m, ModuleValue a) -> QCoro::Task<void> {
        try {
            QCoro::Task<ModuleValue> t = self->call(m, std::move(a));
            co_await std::move(t);
        } catch (const std::exception& e) {
            qDebug() << "module host call" << m << "failed:" << e.what();
        }
    }(this, std::move(method), std::move(args));
}

qm::Stream<QByteArray> ModuleBridgeBase::getReceivedDataStream() {
    // A closed controller is replaced by a new one. Listeners of the old stream are not carried
    // over and have to ask for the stream again.
    if (received_.isClosed())
        received_ = qm::StreamController<QByteArray>(qm::StreamKind::broadcast);
    return received_.stream();
}

void ModuleBridgeBase::receiveData(const QByteArray& data) {
    qDebug() << "module receive" << models::Uint8ListExt::toHexString(data);
    if (!received_.isClosed()) received_.add(data);
}

void ModuleBridgeBase::scanResult(const ModuleValue& peripheral) {
    // Peripherals are forwarded only while a scan's controller is set and open; results outside
    // that time are dropped.
    if (scan_ && !scan_->isClosed()) scan_->add(peripheral);
}

// Common end of both families' disconnectResult, whether or not a disconnect was asked for.
// Completing the pending send with false frees its caller at once instead of leaving it to the
// 10000 ms timer.
void ModuleBridgeBase::linkDown() {
    if (disconnectCompleter_) qm::znCompleteSafe(*disconnectCompleter_);
    connected_.add(false);
    current_.reset();
    if (sendCompleter_) qm::znCompleteSafe(*sendCompleter_, false);
}

QCoro::Task<bool> ModuleBridgeBase::send(QByteArray data) {
    qDebug() << "module send, device" << (current_ ? peripheralIdentifier(*current_) : QString())
             << "last send done" << (!sendCompleter_ || sendCompleter_->isCompleted());
    // The completer stays set after a send, so it is its completed state that frees the bridge for
    // the next block. A second send during a first one returns false at once and leaves the first
    // untouched.
    if (!current_ || (sendCompleter_ && !sendCompleter_->isCompleted())) co_return false;
    sendCompleter_ = qm::Pending<bool>();
    // Local handles tie this call's timer and wait to its own Pending, even after a later send has
    // put a new one in sendCompleter_.
    const qm::Pending<bool> done = *sendCompleter_;
    qm::Pending<bool> bound = done;
    qm::Timer t = failAfter(bound, kSendTimeoutMs, false);
    // Posted after the completer is in place, so that a quick sendResult finds something to
    // complete. The host's direct reply does not decide the result.
    post(QStringLiteral("send"), ModuleList{*current_, data});
    co_return co_await done;
}

QCoro::Task<void> ModuleBridgeBase::stopScan() {
    // Awaited first: if the host call throws, the controller stays open and the scanning flag is
    // not changed.
    QCoro::Task<ModuleValue> t = call(QStringLiteral("stopScan"), ModuleValue());
    co_await std::move(t);
    if (scan_) scan_->close();
    scanning_.add(false);
    scan_.reset();
}

// Family B.

FeasyBle& FeasyBle::instance() {
    // The hub is built while this object is being initialised, so it is destroyed after it. The
    // handlers registered in the constructor hold a pointer to this object.
    static FeasyBle one(MessageChannelHub::instance());
    return one;
}

FeasyBle::FeasyBle(MessageChannelHub& hub)
    : ModuleBridgeBase(hub, ModuleCodec::feasy(), kFeasy, QStringLiteral("FeasyBleHostApi")) {
    const QString api = QStringLiteral("FeasyBleCallbackApi");
    // The number after each name is how many leading arguments must be present and non-null, which
    // lets the lambdas index them unchecked. The handlers capture this, and a second bridge of
    // this family on the same hub would take over the channels.
    registerCallbacks(
        hub, ModuleCodec::feasy(), kFeasy, api,
        {
            {QStringLiteral("scanResult"), 2, [this](const ModuleList& a) { scanResult(a[0]); }},
            {QStringLiteral("connectResult"), 2,
             [this](const ModuleList& a) {
                 // A second argument that is no enum falls back to index 1, which is
                 // ConnectState::fail.
                 const ModuleEnum* e = std::get_if<ModuleEnum>(&a[1]);
                 const auto state = ConnectState(e ? e->index : 1);
                 qDebug() << "feasy connectResult" << int(state);
                 if (state == ConnectState::success) {
                     // Set before connected_ reports true, so a listener that reacts by sending
                     // finds a peripheral.
                     current_ = a[0];
                     connected_.add(true);
                 } else {
                     current_.reset();
                 }
                 if (connectCompleter_) qm::znCompleteSafe(*connectCompleter_, state);
             }},
            {QStringLiteral("disconnectResult"), 1,
             [this](const ModuleList&) {
                 // A link lost in the middle of a connect ends that connect now, not at its
                 // time-out.
                 if (connectCompleter_)
                     qm::znCompleteSafe(*connectCompleter_, ConnectState::disconnect);
                 linkDown();
             }},
            {QStringLiteral("sendResult"), 3,
             [this](const ModuleList& a) {
                 // Only a true flag completes the send. After a false one it stays pending until a
                 // later true, a link loss or the timer, unlike family A, which passes false on
                 // directly.
                 if (flag(a[1]) && sendCompleter_) qm::znCompleteSafe(*sendCompleter_, true);
             }},
            {QStringLiteral("bleStateResult"), 1, [](const ModuleList&) {}},
            {QStringLiteral("receiveData"), 1,
             [this](const ModuleList& a) { receiveData(bytes(a[0])); }},
        });
}

QCoro::Task<std::optional<qm::Stream<ModuleValue>>> FeasyBle::startScan() {
    qm::StreamController<ModuleValue> next;
    QCoro::Task<ModuleValue> t = call(QStringLiteral("startScan"), ModuleValue());
    const ModuleValue on = co_await std::move(t);
    // Has to come before the flag test, because flag() also gives false for null and a protocol
    // error would then pass for an adapter that is off.
    if (on.isNull()) {
        throw ChannelError(
            QStringLiteral("null-error"),
            QStringLiteral("Host platform returned null value for non-null return value."));
    }
    if (!flag(on)) {
        // The stop runs on unawaited, so the caller gets its empty result without waiting for it;
        // errors are caught inside because no one else would see them.
        [](FeasyBle* self) -> QCoro::Task<void> {
            try {
                co_await self->stopScan();
            } catch (const std::exception& e) {
                qDebug() << "feasy stopScan failed:" << e.what();
            }
        }(this);
        co_return std::nullopt;
    }
    // The new controller is installed only once the host has confirmed the scan, so a failed start
    // leaves scan_ as it was.
    scan_ = next;
    scanning_.add(true);
    co_return next.stream();
}

QCoro::Task<ConnectState> FeasyBle::connect(ModuleValue peripheral) {
    // The old link has to be gone before the new completer exists: the disconnectResult handler
    // completes connectCompleter_ with disconnect and would otherwise end the new attempt.
    if (current_) co_await disconnect();
    connectCompleter_ = qm::Pending<ConnectState>();
    const qm::Pending<ConnectState> done = *connectCompleter_;
    qm::Pending<ConnectState> bound = done;
    qm::Timer t = failAfter(bound, kConnectTimeoutMs, ConnectState::fail);
    post(QStringLiteral("connect"), ModuleList{peripheral});
    co_return co_await done;
}

QCoro::Task<void> FeasyBle::disconnect() {
    // A second caller returns immediately and does not wait for the disconnect already under way.
    if (disconnectCompleter_ && !disconnectCompleter_->isCompleted()) co_return;
    if (!current_) co_return;
    disconnectCompleter_ = qm::Pending<void>();
    const qm::Pending<void> done = *disconnectCompleter_;
    qm::Pending<void> bound = done;
    // The time-out ends the wait normally, without an error. Clearing current_ is left to
    // linkDown, which runs on the callback.
    qm::Timer t = qm::Timer::singleShot(kDisconnectTimeoutMs,
                                        [bound]() mutable { qm::znCompleteSafe(bound); });
    post(QStringLiteral("disconnect"), ModuleList{*current_});
    co_await done;
}

// Family A.

IvtBle& IvtBle::instance() {
    static IvtBle one(MessageChannelHub::instance());
    return one;
}

IvtBle::IvtBle(MessageChannelHub& hub)
    : ModuleBridgeBase(hub, ModuleCodec::ivt(), kIvt, QStringLiteral("IvtBleHostApi")) {
    const QString api = QStringLiteral("IvtBleCallbackApi");
    registerCallbacks(
        hub, ModuleCodec::ivt(), kIvt, api,
        {
            {QStringLiteral("scanResult"), 1, [this](const ModuleList& a) { scanResult(a[0]); }},
            {QStringLiteral("connectResult"), 2,
             [this](const ModuleList& a) {
                 // A link alone is not yet a connection here: the connect stays pending until the
                 // service steps finish. They are not awaited, so this handler returns at their
                 // first suspension and the callbacks they depend on can be handled.
                 if (flag(a[1])) {
                     handleConnectSuccess(a[0]);
                     return;
                 }
                 current_.reset();
                 if (connectCompleter_) qm::znCompleteSafe(*connectCompleter_, false);
             }},
            {QStringLiteral("discoverServicesResult"), 2,
             [this](const ModuleList& a) {
                 QStringList services;
                 // Anything but a list, and any empty or non-string entry, is left out; an empty
                 // result makes the connect fail at the service check.
                 if (const ModuleList* l = std::get_if<ModuleList>(&a[1])) {
                     for (const ModuleValue& v : *l) {
                         const QString* s = std::get_if<QString>(&v);
                         if (s && !s->isEmpty()) services << *s;
                     }
                 }
                 if (discoverCompleter_) qm::znCompleteSafe(*discoverCompleter_, services);
             }},
            {QStringLiteral("startServiceResult"), 3,
             [this](const ModuleList& a) {
                 if (startServiceCompleter_)
                     qm::znCompleteSafe(*startServiceCompleter_, flag(a[2]));
             }},
            {QStringLiteral("disconnectResult"), 1,
             [this](const ModuleList&) {
                 if (connectCompleter_) qm::znCompleteSafe(*connectCompleter_, false);
                 linkDown();
             }},
            {QStringLiteral("sendState"), 2,
             [](const ModuleList& a) { qDebug() << "ivt flow control" << flag(a[0]); }},
            {QStringLiteral("sendResult"), 1,
             [this](const ModuleList& a) {
                 if (sendCompleter_) qm::znCompleteSafe(*sendCompleter_, flag(a[0]));
             }},
            {QStringLiteral("bleStateResult"), 1, [](const ModuleList&) {}},
            {QStringLiteral("receiveData"), 1,
             [this](const ModuleList& a) { receiveData(bytes(a[0])); }},
        });
}

QCoro::Task<std::optional<qm::Stream<ModuleValue>>> IvtBle::startScan() {
    qm::StreamController<ModuleValue> next;
    QCoro::Task<ModuleValue> t = call(QStringLiteral("startScan"), ModuleValue());
    // The reply's value is ignored; only an exception stops the scan from being set up, so the
    // returned optional always holds a stream.
    co_await std::move(t);
    scan_ = next;
    scanning_.add(true);
    co_return next.stream();
}

QCoro::Task<bool> IvtBle::connect(ModuleValue peripheral, std::optional<QString> mainService) {
    // Kept in a member because handleConnectSuccess is started from a callback that carries only
    // the peripheral. Without a value, kDefaultService is used.
    mainService_ = mainService;
    if (current_) co_await disconnect();
    connectCompleter_ = qm::Pending<bool>();
    const qm::Pending<bool> done = *connectCompleter_;
    qm::Pending<bool> bound = done;
    // This one limit spans the link, the discovery and the service start together.
    qm::Timer t = failAfter(bound, kConnectTimeoutMs, false);
    post(QStringLiteral("connect"), ModuleList{peripheral});
    co_return co_await done;
}

QCoro::Task<void> IvtBle::handleConnectSuccess(ModuleValue peripheral) {
    try {
        // Completer and timer are set up before the call, so a callback that overtakes the host's
        // reply is not lost, and reply and callback share the same 5000 ms.
        discoverCompleter_ = qm::Pending<QStringList>();
        const qm::Pending<QStringList> found = *discoverCompleter_;
        qm::Pending<QStringList> bound = found;
        qm::Timer t = failAfter(bound, kCallTimeoutMs, QStringList());
        QCoro::Task<ModuleValue> asked =
            call(QStringLiteral("discoverServices"), ModuleList{peripheral});
        co_await std::move(asked);
        const QStringList services = co_await found;
        const QString wanted = mainService_.value_or(kDefaultService);
        // The match is exact and case-sensitive: "ff00" does not satisfy "FF00". A discovery that
        // timed out gives an empty list and ends here too.
        if (!services.contains(wanted)) {
            co_await connectFailedAndDisconnect(peripheral);
            co_return;
        }
        startServiceCompleter_ = qm::Pending<bool>();
        const qm::Pending<bool> started = *startServiceCompleter_;
        qm::Pending<bool> bound2 = started;
        qm::Timer t2 = failAfter(bound2, kCallTimeoutMs, false);
        QCoro::Task<ModuleValue> start =
            call(QStringLiteral("startService"), ModuleList{peripheral, wanted});
        co_await std::move(start);
        if (co_await started) {
            // Set only once the service runs, so send() refuses blocks until then; the waiting
            // connect is completed last, when the state is already consistent.
            current_ = peripheral;
            connected_.add(true);
            if (connectCompleter_) qm::znCompleteSafe(*connectCompleter_, true);
            co_return;
        }
    } catch (const std::exception& e) {
        qDebug() << "ivt connect steps failed:" << e.what();
    }
    // Reached when the service did not start or a step threw. It stands after the try block
    // because co_await is not allowed inside a catch handler.
    co_await connectFailedAndDisconnect(peripheral);
}

QCoro::Task<void> IvtBle::connectFailedAndDisconnect(ModuleValue peripheral) {
    // Answers the caller first, so a failed connect does not also cost the wait for the
    // disconnect.
    if (connectCompleter_) qm::znCompleteSafe(*connectCompleter_, false);
    // The peripheral is passed explicitly because current_ is not set until the service has
    // started.
    co_await disconnect(peripheral);
    current_.reset();
}

QCoro::Task<void> IvtBle::disconnect(std::optional<ModuleValue> tmpPeripheral) {
    if (disconnectCompleter_ && !disconnectCompleter_->isCompleted()) co_return;
    // An explicit peripheral takes precedence over the connected one; with neither there is
    // nothing to disconnect.
    const std::optional<ModuleValue> target = tmpPeripheral ? tmpPeripheral : current_;
    if (!target) co_return;
    disconnectCompleter_ = qm::Pending<void>();
    const qm::Pending<void> done = *disconnectCompleter_;
    qm::Pending<void> bound = done;
    qm::Timer t = qm::Timer::singleShot(kDisconnectTimeoutMs,
                                        [bound]() mutable { qm::znCompleteSafe(bound); });
    post(QStringLiteral("disconnect"), ModuleList{*target});
    co_await done;
}

}  // namespace rj::connector::modules
