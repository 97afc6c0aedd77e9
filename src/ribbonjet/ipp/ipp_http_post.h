#pragma once
// One HTTP/1.1 POST of an IPP message on its own QTcpSocket. QNetworkAccessManager buffers a
// body of unknown length, so a streamed job is sent with chunked framing from here instead.
// Time-outs run on the current qm::Clock: connect 5 s; a one-shot post fails after 10 s
// without progress; a stream after 600 s without writing. Both have 60 s after their body has
// left for the whole answer, however it trickles in, and a one-shot post 600 s in all. An
// answer outside 2xx fails the post.

#include <QByteArray>
#include <QString>
#include <deque>
#include <memory>
#include <stdexcept>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "ribbonjet/ipp/http_answer_reader.h"

class QTcpSocket;

namespace rj::ipp {

class IppTransportException : public std::runtime_error {
public:
    explicit IppTransportException(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

struct HttpTimeouts {
    int connectMs = 5'000;
    int oneShotIdleMs = 10'000;
    int oneShotTotalMs = 600'000;
    int streamIdleMs = 600'000;
    int answerMs = 60'000;
};

class IppHttpPost {
public:
    // A one-shot post has its whole body; a streamed one is fed by sendChunk and finish.
    IppHttpPost(QString host, int port, QString path, bool streamed, QByteArray body = {},
                HttpTimeouts timeouts = {});
    ~IppHttpPost();
    IppHttpPost(const IppHttpPost&) = delete;
    IppHttpPost& operator=(const IppHttpPost&) = delete;

    void start();
    // Completes when the chunk's bytes have left the socket; fails with the post.
    qm::Pending<void> sendChunk(const QByteArray& bytes);
    // Ends a streamed body.
    void finish();
    // The body of a 2xx answer, or the post's failure.
    const qm::Pending<QByteArray>& answer() const { return answer_; }
    void abort(const QString& why);

    // Posts one message and gives the answer's body.
    static QCoro::Task<QByteArray> post(QString host, int port, QString path, QByteArray body,
                                        HttpTimeouts timeouts = {});

private:
    void onConnected();
    void onBytesWritten(qint64 n);
    void onReadyRead();
    void onClosed();
    void write(const QByteArray& bytes);
    void armIdle();
    void fail(const QString& why);
    void settle();
    void stop();

    QString host_;
    int port_;
    QString path_;
    bool streamed_;
    QByteArray pendingBody_;  // what waits for the connection
    bool finished_ = false;
    HttpTimeouts timeouts_;
    std::unique_ptr<QTcpSocket> socket_;
    HttpAnswerReader reader_;
    qm::Pending<QByteArray> answer_;
    qint64 queued_ = 0;
    qint64 flushed_ = 0;
    std::deque<std::pair<qint64, qm::Pending<void>>> chunkWaits_;
    bool connected_ = false;
    qm::Timer connectTimer_;
    qm::Timer idleTimer_;
    qm::Timer answerTimer_;
    qm::Timer totalTimer_;
    bool answerAwaited_ = false;
};

}  // namespace rj::ipp
