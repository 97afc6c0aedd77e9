#pragma once
// Sends one request through a QNetworkAccessManager and waits for its answer, with the
// connect, send and receive time-outs of the cloud client.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "core/http/http_exchange.h"
#include "core/http/network_exception.h"
#include "foundation/async/clock.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace qm::core {

// Aborts the transfers it is given to.
class CancelToken : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
signals:
    void cancelRequested();

private:
    bool cancelled_ = false;
};

using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

// The connect, send and receive times run again with every byte; the other two do not, so an
// answer trickling in still ends.
struct Timeouts {
    int connectMs = 15000;
    int sendMs = 10000;
    int receiveMs = 15000;
    int answerMs = -1;  // the whole answer, from when the request has left; -1: none
    int totalMs = -1;   // the whole exchange; -1: none
};

struct TransferOptions {
    Timeouts timeouts;
    bool binary = false;  // keep the body as bytes, do not read it as JSON
    bool sameOriginRedirects = true;
    qint64 maxBytes = -1;  // -1: no cap
    // Bounds on the JSON read from a text answer; past them the transfer fails.
    json::ParseLimits jsonLimits;
    QPointer<CancelToken> cancel;
    ProgressCallback progress;
};

struct TransferResult {
    std::optional<HttpResponse> response;  // the answer, when one arrived
    std::optional<NetworkException> error;
    bool tooLarge = false;
};

// Never throws; an answer outside 200 to 299 comes back with both response and error.
QCoro::Task<TransferResult> transfer(QNetworkAccessManager& nam, HttpRequest request,
                                     TransferOptions options);

namespace detail {

// Looks up the host of an encrypted request while none has gone out yet. Qt sets up TLS (some
// 4.6 MB of OpenSSL) as soon as it is given such a request, even when the host cannot be
// found, as on a station without a network; the lookup answers that case without it. The
// answer is cached, so the request that follows does not look up again.
class HostCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome { found, notFound, timeout, cancelled };

    // A check is needed for an encrypted request that connects directly while no encrypted
    // request has gone out (a proxy looks the host up itself).
    static bool isNeeded(QNetworkAccessManager& nam, const QUrl& url);
    // Called once an encrypted request goes out: TLS is set up from then on.
    static void encryptedRequestSent();

    HostCheck(const QString& host, const TransferOptions& options);
    ~HostCheck() override;
    bool isDone() const { return done_; }
    Outcome outcome() const { return outcome_; }

signals:
    void done();

private:
    void finish(Outcome outcome);

    int lookupId_ = -1;
    bool done_ = false;
    Outcome outcome_ = Outcome::found;
    Timer timer_;
};

// Follows one reply through its phases and ends it when a phase runs out of time. Owns the
// reply; what the transfer needs of it is copied out as it finishes, because the reply can be
// gone (its manager closed) by the time the waiting transfer runs again.
class ReplyWatcher : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        finished,
        connectTimeout,
        sendTimeout,
        receiveTimeout,
        cancelled,
        tooLarge,
        gone  // the reply was deleted before it finished
    };

    // The reply as it finished.
    struct Answer {
        QVariant status;
        QByteArray reasonPhrase;
        QByteArray body;
        int error = 0;  // QNetworkReply::NetworkError
        QString errorString;
    };

    ReplyWatcher(QNetworkReply* reply, const TransferOptions& options, bool hasBody);
    ~ReplyWatcher() override;
    Outcome outcome() const { return outcome_; }
    bool isDone() const { return done_; }
    const Answer& answer() const { return answer_; }
    // The peer's certificate was refused; such errors are never ignored.
    bool certificateRefused() const { return certificateRefused_; }

signals:
    void done();

private:
    enum class Phase { connecting, sending, receiving };
    void enter(Phase phase);
    void rearm();
    void arm(int ms);
    void armDeadline(Timer& timer, int ms);
    void expire();
    void stop(Outcome outcome);
    void onFinished();
    void finish();

    QPointer<QNetworkReply> reply_;
    Answer answer_;
    TransferOptions options_;
    bool hasBody_;
    Phase phase_ = Phase::connecting;
    Outcome outcome_ = Outcome::finished;
    bool done_ = false;
    bool certificateRefused_ = false;
    Timer timer_;
    Timer answerTimer_;  // armed once, when the request has left
    Timer totalTimer_;
};

}  // namespace detail
}  // namespace qm::core
