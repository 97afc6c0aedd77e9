/*
 * Carries one request from its headers to a parsed answer. transfer() builds the Qt request, lets
 * hostError() settle an unreachable host through HostCheck, then hands the reply to a ReplyWatcher
 * and suspends until its done signal. Both helpers are locals of the waiting coroutine, keep the
 * first outcome they reach and emit done once. The waiting side tests isDone() before it awaits,
 * because a signal emitted earlier would be missed. A process-wide flag ends the host checks after
 * the first encrypted request.
 */
#include "core/http/http_transport.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <atomic>

namespace qm::core {

void CancelToken::cancel() {
    // A second cancel emits nothing. The flag is set before the signal, so a slot that asks
    // isCancelled() already sees true.
    if (cancelled_) return;
    cancelled_ = true;
    emit cancelRequested();
}

namespace detail {

namespace {
// Shared by all transfers of the process and only ever changed from false to true. Relaxed order
// is enough because no other data is published through it.
std::atomic<bool> encryptedSent{false};

bool isEncrypted(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}
}  // namespace

bool HostCheck::isNeeded(QNetworkAccessManager& nam, const QUrl& url) {
    if (encryptedSent.load(std::memory_order_relaxed)) return false;
    if (!isEncrypted(url)) return false;
    // A host written as an IP address parses as a QHostAddress and has no name to look up.
    if (url.host().isEmpty() || !QHostAddress(url.host()).isNull()) return false;
    // Only a direct connection looks the host up here; the proxy is chosen as the manager does.
    const QNetworkProxy own = nam.proxy();
    // DefaultProxy means the manager has no proxy of its own, and the factory below decides. An
    // explicit NoProxy gives true, an HTTP or SOCKS proxy false.
    if (own.type() != QNetworkProxy::DefaultProxy) return own.type() == QNetworkProxy::NoProxy;
    const QNetworkProxyQuery query(url);
    const QList<QNetworkProxy> proxies = nam.proxyFactory()
                                             ? nam.proxyFactory()->queryProxy(query)
                                             : QNetworkProxyFactory::proxyForQuery(query);
    // Only the first proxy offered counts; an empty list is taken as a direct connection.
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

void HostCheck::encryptedRequestSent() {
    encryptedSent.store(true, std::memory_order_relaxed);
}

HostCheck::HostCheck(const QString& host, const TransferOptions& options) {
    // A token cancelled beforehand does not emit again, so its state has to be read here. The
    // check is then done before anyone can listen for the signal, and no lookup or timer is
    // started.
    if (options.cancel && options.cancel->isCancelled()) {
        finish(Outcome::cancelled);
        return;
    }
    if (options.cancel) {
        connect(options.cancel.data(), &CancelToken::cancelRequested, this,
                [this] { finish(Outcome::cancelled); });
    }
    // The lookup counts against the time allowed to connect, as Qt's own lookup would.
    QPointer<HostCheck> self(this);
    // The callback is not bound to this object by a Qt connection, so it goes through a QPointer
    // and does nothing once the check is destroyed.
    timer_ = Timer::singleShot(options.timeouts.connectMs, [self] {
        if (self) self->finish(Outcome::timeout);
    });
    lookupId_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        // Cleared before finish(), so that neither it nor the destructor aborts a lookup that has
        // already answered.
        lookupId_ = -1;
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            finish(Outcome::found);
        else
            finish(Outcome::notFound);
    });
}

HostCheck::~HostCheck() {
    if (lookupId_ != -1) QHostInfo::abortHostLookup(lookupId_);
}

// Whichever of cancel, time-out and lookup comes first fixes the outcome; later calls return at
// once. A lookup still running is aborted, so its callback does not arrive afterwards.
void HostCheck::finish(Outcome outcome) {
    if (done_) return;
    done_ = true;
    outcome_ = outcome;
    timer_.cancel();
    if (lookupId_ != -1) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    emit done();
}

// Ties the reply's signals to the phases: connecting until TLS is up or bytes go out, sending
// while a body uploads, receiving once the request has left or something of the answer arrives.
// Each sign of progress restarts the phase timer.
ReplyWatcher::ReplyWatcher(QNetworkReply* reply, const TransferOptions& options, bool hasBody)
    : reply_(reply), options_(options), hasBody_(hasBody) {
    connect(reply, &QNetworkReply::finished, this, &ReplyWatcher::onFinished);
    // A manager that is closed deletes its replies without finishing them.
    connect(reply, &QObject::destroyed, this, [this] {
        // A reply destroyed after it finished changes nothing, as its answer is already copied.
        if (done_) return;
        outcome_ = Outcome::gone;
        finish();
    });
    // Nothing here calls ignoreSslErrors(), so the handshake fails after this signal. The flag
    // lets transfer() name the certificate as the cause.
    connect(reply, &QNetworkReply::sslErrors, this, [this] { certificateRefused_ = true; });
    // The connection stands once the request starts to go out or TLS is up.
    connect(reply, &QNetworkReply::encrypted, this, [this] {
        // Without a body there is nothing to upload, so the phase goes straight to receiving,
        // which also starts the answer deadline.
        if (phase_ == Phase::connecting) enter(hasBody_ ? Phase::sending : Phase::receiving);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        // A report of zero bytes proves no connection, so it moves neither the phase nor the
        // timer.
        if (sent <= 0) return;
        if (phase_ == Phase::connecting)
            enter(Phase::sending);
        else if (phase_ == Phase::sending)
            rearm();
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::receiving); });
    // The first sign of an answer switches to receiving even if the request was not yet reported
    // as sent; later signs only restart the timer.
    auto received = [this] {
        if (phase_ != Phase::receiving)
            enter(Phase::receiving);
        else
            rearm();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, received] {
        received();
        // A declared length over the cap ends the transfer early: with maxBytes 1000, a length of
        // 1000 passes and 1001 stops. An answer that declares no length is caught by the running
        // count in downloadProgress.
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (options_.maxBytes >= 0 && length.isValid() && length.toLongLong() > options_.maxBytes)
            stop(Outcome::tooLarge);
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, received](qint64 got, qint64 total) {
                received();
                if (options_.maxBytes >= 0 && got > options_.maxBytes) {
                    // The stop aborts the reply, so the progress callback must not be told about
                    // these bytes.
                    stop(Outcome::tooLarge);
                    return;
                }
                if (options_.progress) options_.progress(got, total);
            });
    if (options_.cancel) {
        // A token that is already cancelled will not emit, so it is read here. The stop is queued
        // and runs from the event loop, after the constructor has ended.
        if (options_.cancel->isCancelled()) {
            QMetaObject::invokeMethod(
                this, [this] { stop(Outcome::cancelled); }, Qt::QueuedConnection);
        } else {
            connect(options_.cancel.data(), &CancelToken::cancelRequested, this,
                    [this] { stop(Outcome::cancelled); });
        }
    }
    enter(Phase::connecting);
    // Armed once and restarted by nothing, unlike the phase timer.
    armDeadline(totalTimer_, options_.timeouts.totalMs);
}

ReplyWatcher::~ReplyWatcher() {
    // Deletion is deferred because the wait can end inside the reply's own finished signal, where
    // the reply must not be deleted directly. The pointer is null if the manager has deleted the
    // reply already.
    if (reply_) reply_->deleteLater();
}

void ReplyWatcher::enter(Phase phase) {
    // The phase is set first because rearm() picks the limit from it: with the default times,
    // going from connecting to sending replaces 15000 ms by 10000 ms.
    phase_ = phase;
    rearm();
    // The answer's own deadline, which bytes arriving slowly do not move.
    if (phase == Phase::receiving && !answerTimer_.isActive())
        armDeadline(answerTimer_, options_.timeouts.answerMs);
}

void ReplyWatcher::armDeadline(Timer& timer, int ms) {
    // A negative time, the default of both deadlines, leaves the timer unarmed.
    if (ms < 0 || done_) return;
    QPointer<ReplyWatcher> self(this);
    timer = Timer::singleShot(ms, [self] {
        if (self) self->expire();
    });
}

void ReplyWatcher::rearm() {
    // Keeps a signal that arrives after the end from starting a timer again.
    if (done_) return;
    switch (phase_) {
        case Phase::connecting:
            arm(options_.timeouts.connectMs);
            break;
        case Phase::sending:
            arm(options_.timeouts.sendMs);
            break;
        case Phase::receiving:
            arm(options_.timeouts.receiveMs);
            break;
    }
}

void ReplyWatcher::arm(int ms) {
    QPointer<ReplyWatcher> self(this);
    timer_ = Timer::singleShot(ms, [self] {
        if (self) self->expire();
    });
}

// The phase timer and both deadlines all end here, so the outcome is named after the phase in
// progress and not after the timer: a totalMs that runs out while sending gives sendTimeout.
void ReplyWatcher::expire() {
    switch (phase_) {
        case Phase::connecting:
            stop(Outcome::connectTimeout);
            break;
        case Phase::sending:
            stop(Outcome::sendTimeout);
            break;
        case Phase::receiving:
            stop(Outcome::receiveTimeout);
            break;
    }
}

void ReplyWatcher::stop(Outcome outcome) {
    if (done_) return;
    if (!reply_) return;
    // Set before abort(), because onFinished() runs inside that call and looks at the outcome to
    // decide whether to read the body.
    outcome_ = outcome;
    reply_->abort();  // emits finished, which ends the wait
}

void ReplyWatcher::onFinished() {
    if (done_ || !reply_) return;
    answer_.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer_.reasonPhrase =
        reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // After a stop the body is incomplete and stays empty; the status and error are still copied.
    if (outcome_ == Outcome::finished) answer_.body = reply_->readAll();
    answer_.error = reply_->error();
    answer_.errorString = reply_->errorString();
    finish();
}

// Both ways to end, finished and destroyed, come through here after testing done_, which is why
// done is emitted once.
void ReplyWatcher::finish() {
    done_ = true;
    timer_.cancel();
    answerTimer_.cancel();
    totalTimer_.cancel();
    emit done();
}

}  // namespace detail

namespace {

// Used when no HTTP status arrived. Host, connection and proxy failures become one connectionError
// with Qt's text, and a code not listed becomes unknown.
NetworkException errorOfReply(const detail::ReplyWatcher::Answer& answer) {
    switch (QNetworkReply::NetworkError(answer.error)) {
        case QNetworkReply::SslHandshakeFailedError:
            return NetworkException::ofKind(NetworkException::badCertificate);
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyTimeoutError:
            return NetworkException::ofKind(NetworkException::connectionError, answer.errorString);
        case QNetworkReply::OperationCanceledError:
            return NetworkException::ofKind(NetworkException::cancelled);
        default:
            return NetworkException::ofKind(NetworkException::unknown, answer.errorString);
    }
}

// The error of an encrypted request whose host cannot be reached, learnt without setting up TLS.
QCoro::Task<std::optional<NetworkException>> hostError(QNetworkAccessManager& nam, const QUrl& url,
                                                       const TransferOptions& options) {
    // An empty result means the request may go ahead, either because no check was needed or
    // because the host was found.
    if (!detail::HostCheck::isNeeded(nam, url)) co_return std::nullopt;
    // The reference may dangle after the wait. The QPointer shows it, and the error returned in
    // that case keeps transfer() from using the manager.
    QPointer<QNetworkAccessManager> alive(&nam);
    detail::HostCheck check(url.host(), options);
    if (!check.isDone()) co_await qCoro(&check, &detail::HostCheck::done);
    using Outcome = detail::HostCheck::Outcome;
    switch (check.outcome()) {
        case Outcome::notFound:
            co_return NetworkException::ofKind(NetworkException::connectionError);
        case Outcome::timeout:
            co_return NetworkException::ofKind(NetworkException::connectTimeout);
        case Outcome::cancelled:
            co_return NetworkException::ofKind(NetworkException::cancelled);
        case Outcome::found:
            break;
    }
    // The manager closed while the host was looked up, as a reply deleted unfinished.
    if (!alive) co_return NetworkException::ofKind(NetworkException::cancelled);
    co_return std::nullopt;
}

QNetworkReply* sendRequest(QNetworkAccessManager& nam, const HttpRequest& request,
                           QNetworkRequest& qreq) {
    if (const MultipartForm* form = std::get_if<MultipartForm>(&request.body)) {
        // Created without a parent because the reply does not exist yet. Qt reads the parts during
        // the upload, so the reply then takes ownership and both go together.
        QHttpMultiPart* multi = form->toHttpMultiPart(nullptr);
        // Replaces a Content-Type copied from the request's headers: the receiver can split the
        // parts only with the boundary of this very form.
        qreq.setHeader(QNetworkRequest::ContentTypeHeader,
                       QByteArray("multipart/form-data; boundary=") + multi->boundary());
        QNetworkReply* reply = nam.sendCustomRequest(qreq, request.method, multi);
        multi->setParent(reply);
        return reply;
    }
    // A JSON body goes out with whatever method the request names, GET included.
    if (const Json* body = std::get_if<Json>(&request.body)) {
        return nam.sendCustomRequest(qreq, request.method, json::dump(*body));
    }
    if (request.method == "GET") return nam.get(qreq);
    // The explicit empty array makes these uploads of zero bytes instead of requests without
    // upload data.
    if (request.method == "POST" || request.method == "PUT")
        return nam.sendCustomRequest(qreq, request.method, QByteArray());
    return nam.sendCustomRequest(qreq, request.method);
}

}  // namespace

// The request and options are taken by value so that they live in the coroutine frame through both
// waits.
QCoro::Task<TransferResult> transfer(QNetworkAccessManager& nam, HttpRequest request,
                                     TransferOptions options) {
    QNetworkRequest qreq(request.url);
    for (const auto& [k, v] : request.headers) qreq.setRawHeader(k, v);
    // The default follows redirects only within the same scheme, host and port. The other policy
    // also follows them to other hosts, but not from https to http.
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      options.sameOriginRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                                  : QNetworkRequest::NoLessSafeRedirectPolicy);
    // Keeps an answer from being loaded out of a cache installed on the manager.
    qreq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    TransferResult result;
    // Has to come before sendRequest(), since handing Qt the encrypted request is what starts the
    // TLS setup this check avoids.
    if (std::optional<NetworkException> error = co_await hostError(nam, request.url, options)) {
        result.error = std::move(error);
        co_return result;
    }
    if (detail::isEncrypted(request.url)) detail::HostCheck::encryptedRequestSent();

    // The watcher owns the reply, so every return below also schedules the reply for deletion.
    detail::ReplyWatcher watcher(sendRequest(nam, request, qreq), options, request.hasBody());
    if (!watcher.isDone()) co_await qCoro(&watcher, &detail::ReplyWatcher::done);

    using Outcome = detail::ReplyWatcher::Outcome;
    switch (watcher.outcome()) {
        case Outcome::connectTimeout:
            result.error = NetworkException::ofKind(NetworkException::connectTimeout);
            co_return result;
        case Outcome::sendTimeout:
            result.error = NetworkException::ofKind(NetworkException::sendTimeout);
            co_return result;
        case Outcome::receiveTimeout:
            result.error = NetworkException::ofKind(NetworkException::receiveTimeout);
            co_return result;
        case Outcome::cancelled:
        // A manager closed under its reply is reported like a cancel.
        case Outcome::gone:
            result.error = NetworkException::ofKind(NetworkException::cancelled);
            co_return result;
        case Outcome::tooLarge:
            // The error kind alone does not tell a size failure from others, so the flag is set
            // beside it.
            result.tooLarge = true;
            result.error =
                options.binary
                    ? NetworkException::other(
                          QStringLiteral("File download failed: "),
                          QStringLiteral("the file is larger than %1 bytes").arg(options.maxBytes))
                    : NetworkException::ofKind(NetworkException::unknown,
                                               QStringLiteral("the answer is larger than %1 bytes")
                                                   .arg(options.maxBytes));
            co_return result;
        case Outcome::finished:
            break;
    }

    // The reply itself may be gone by now.
    const detail::ReplyWatcher::Answer& answer = watcher.answer();
    const QVariant& status = answer.status;
    // Tested before errorOfReply(), so a refused certificate is reported as such whatever code the
    // reply carries. A valid status, even 404 or 500, passes both branches and is judged by its
    // range below.
    if (!status.isValid() && watcher.certificateRefused()) {
        result.error = NetworkException::ofKind(NetworkException::badCertificate);
        co_return result;
    }
    if (!status.isValid()) {
        result.error = errorOfReply(answer);
        co_return result;
    }
    HttpResponse response;
    response.status = status.toInt();
    response.reasonPhrase = answer.reasonPhrase;
    response.body = answer.body;
    response.binary = options.binary;
    if (!options.binary && !response.body.isEmpty()) {
        // Exceeding a limit fails the transfer without a response, while text that is not JSON
        // leaves response.json empty and goes on. An empty body is not parsed at all.
        try {
            response.json = json::parse(response.body, options.jsonLimits);
        } catch (const json::LimitError& e) {
            result.tooLarge = true;
            result.error = NetworkException::ofKind(
                NetworkException::unknown,
                QStringLiteral("the answer is too large: %1").arg(QString::fromUtf8(e.what())));
            co_return result;
        } catch (const FormatError&) {
            // a text body stays text
        }
    }
    // 200 and 299 pass, 304 does not. Without JSON the error carries the raw body wrapped as a
    // JSON string, so the text is kept.
    if (response.status < 200 || response.status > 299) {
        result.error = NetworkException::badResponse(
            response.status, QString::fromUtf8(response.reasonPhrase),
            response.json ? response.json : std::optional<Json>(Json(response.body.toStdString())));
    }
    // Moved last, because the error above is built from it.
    result.response = std::move(response);
    co_return result;
}

}  // namespace qm::core

#include "moc_http_transport.cpp"
