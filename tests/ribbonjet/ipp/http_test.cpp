/*
 * Checks the HTTP answer reader on its own and then the IPP post client over real loopback
 * sockets. The reader tests feed bytes and look at status, body and error text. The client tests
 * run against FakePeer, which gathers the request and calls the test's hook at each arrival, and
 * the hook decides when to answer. Sockets and hooks advance only while the event loop is pumped.
 * The time-out tests replace the clock with a fake one, so network progress and elapsed time are
 * driven separately.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "foundation/async/clock.h"
#include "ribbonjet/ipp/http_answer_reader.h"
#include "ribbonjet/ipp/ipp_http_post.h"
#include "support/await_task.h"

namespace rj::ipp {
namespace {

// The interim 100 answer has to be skipped: status and body must come from the 200 that follows.
const QByteArray kFramed =
    "HTTP/1.1 100 Continue\r\n\r\n"
    "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 5\r\n\r\nhello";
// Carries a chunk extension and a trailer field, neither of which may end up in the body.
const QByteArray kChunked =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    "3;ext=1\r\nhel\r\n2\r\nlo\r\n0\r\nX-Trailer: 1\r\n\r\n";

TEST(HttpAnswerReader, ReadsWhateverTheBytesAreCutInto) {
    for (const auto& answer : {kFramed, kChunked}) {
        // Both ends are included, so one of the two feeds is empty at cut 0 and at the full size.
        // The cuts between them also fall inside a CRLF, a number or a chunk.
        for (qsizetype cut = 0; cut <= answer.size(); ++cut) {
            HttpAnswerReader r;
            ASSERT_TRUE(r.feed(answer.left(cut)));
            ASSERT_TRUE(r.feed(answer.mid(cut)));
            ASSERT_TRUE(r.isDone()) << cut;
            EXPECT_EQ(r.status(), 200);
            EXPECT_EQ(r.body(), "hello");
        }
    }
    // With neither a length nor chunking, only the close of the connection marks the end of the
    // body, so the reader is not done until closed() is called.
    HttpAnswerReader untilClose;
    EXPECT_TRUE(untilClose.feed("HTTP/1.0 200 OK\r\n\r\nall of it"));
    EXPECT_FALSE(untilClose.isDone());
    EXPECT_TRUE(untilClose.closed());
    EXPECT_EQ(untilClose.body(), "all of it");
}

TEST(HttpAnswerReader, RefusesBrokenAnswers) {
    // An unparsable number and one that is too big are told apart: "zz" is a bad chunk size, while
    // FFFFFFFF is valid hex and refused as too large. In the "bad chunk end" row a chunk of 1
    // takes the "a", and "b" stands where the CRLF belongs.
    const std::pair<QByteArray, const char*> cases[] = {
        {"SMTP ready\r\n", "not an HTTP answer"},
        {"HTTP/1.1 2x0 OK\r\n", "bad HTTP status"},
        {"HTTP/1.1 200 OK\r\nno colon\r\n", "bad HTTP header field"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "bad Content-Length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", "HTTP answer too large"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "bad chunk size"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n",
         "HTTP answer too large"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", "bad chunk end"},
        {"HTTP/1.1 200 OK\r\nX: " + QByteArray(70 * 1024, 'a'), "HTTP header too long"},
    };
    for (const auto& [bytes, message] : cases) {
        HttpAnswerReader r;
        EXPECT_FALSE(r.feed(bytes)) << message;
        EXPECT_TRUE(r.hasFailed());
        EXPECT_EQ(r.error(), QString::fromLatin1(message));
    }
    // Running short is no fault while bytes may still come: 3 of 10 are accepted, and the error
    // appears only at the close.
    HttpAnswerReader cut;
    EXPECT_TRUE(cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
    EXPECT_FALSE(cut.closed());
    EXPECT_EQ(cut.error(), "connection closed before the answer ended");
}

// Chunk framing counts against a bound of its own: 20,000 one-byte chunks (100 KB of framing)
// are a valid answer, not a long header; the framing and each chunk line are still bounded.
TEST(HttpAnswerReader, ManySmallChunksAreReadAndFramingIsBounded) {
    QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray want;
    // Each pass adds 5 bytes of framing around 1 byte of body. The cycling letters make a lost or
    // swapped chunk visible in the comparison.
    for (int i = 0; i < 20000; ++i) {
        const char c = char('a' + i % 26);
        answer += QByteArray("1\r\n") + c + "\r\n";
        want += c;
    }
    answer += "0\r\n\r\n";
    HttpAnswerReader r;
    ASSERT_TRUE(r.feed(answer)) << r.error().toStdString();
    ASSERT_TRUE(r.isDone());
    EXPECT_EQ(r.body(), want);

    // The second row has no line end, so the bound must apply while the line is still incomplete.
    // In the third, each repeat is 2,007 bytes with 1 byte of body: about 4.4 MB of framing for
    // 2,200 bytes of content.
    const std::pair<QByteArray, const char*> cases[] = {
        {"1;" + QByteArray(8 * 1024, 'x') + "\r\n", "HTTP chunk line too long"},
        {"1;" + QByteArray(8 * 1024, 'x'), "HTTP chunk line too long"},
        // Chunk extensions alone, each line short, past the framing bound.
        {QByteArray("1;" + QByteArray(2000, 'x') + "\r\na\r\n").repeated(2200),
         "HTTP answer too large"},
    };
    for (const auto& [chunks, message] : cases) {
        HttpAnswerReader bad;
        EXPECT_FALSE(bad.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks))
            << message;
        EXPECT_EQ(bad.error(), QString::fromLatin1(message));
    }
}

// Undoes the chunked framing of a request body, written apart from the client's code.
QByteArray dechunk(QByteArray in, bool* whole) {
    QByteArray out;
    *whole = false;
    // Each pass strips one complete chunk from the front of its own copy. An incomplete one
    // returns what was decoded so far with *whole still false, so the caller can simply retry from
    // the start when more bytes arrive.
    while (true) {
        const qsizetype eol = in.indexOf("\r\n");
        if (eol < 0) return out;
        bool ok = false;
        const int n = in.left(eol).toInt(&ok, 16);
        // Wants the size line, its CRLF, n bytes and the closing CRLF. For "3\r\nabc\r\n" that is
        // 1 + 2 + 3 + 2 = 8 bytes. For the last chunk it means that the final blank line has
        // arrived.
        if (!ok || in.size() < eol + 2 + n + 2) return out;
        if (n == 0) {
            *whole = in.mid(eol + 2, 2) == "\r\n";
            return out;
        }
        out += in.mid(eol + 2, n);
        in.remove(0, eol + 2 + n + 2);
    }
}

// A printer on 127.0.0.1 that collects one request and answers through the test's hook.
struct FakePeer {
    QTcpServer server;
    // The latest connection's socket, owned by the server as its child; null until a client
    // connects.
    QTcpSocket* client = nullptr;
    QByteArray received;
    // Runs at each arrival with everything received so far, which may be only part of a request,
    // so a hook has to judge for itself whether to answer yet.
    std::function<void(FakePeer&)> onData;

    // The application object must exist before sockets can deliver events. The system picks a free
    // port, which port() reports. The handlers capture this, so a peer has to stay where it was
    // built.
    FakePeer() {
        qm::test::coreApp();
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this] {
                received += client->readAll();
                if (onData) onData(*this);
            });
        });
    }
    int port() const { return server.serverPort(); }
    // Splits at the first blank line, which stays with the head. The result is meaningful only
    // once that line has arrived, and the same holds for body().
    QByteArray head() const { return received.left(received.indexOf("\r\n\r\n") + 4); }
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
};

TEST(IppHttpPost, OneShotPostGivesTheBody) {
    FakePeer peer;
    peer.onData = [](FakePeer& p) {
        // Waits for the 4 body bytes, since the header may arrive on its own before them.
        if (p.body().size() == 4) {
            p.client->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nipp");
        }
    };
    const auto r = qm::test::awaitTask(IppHttpPost::post("127.0.0.1", peer.port(), "/ipp/print",
                                                         QByteArray("\x02\x00\x00\x0b", 4)));
    ASSERT_FALSE(r.error);
    EXPECT_EQ(*r.value, "ipp");
    EXPECT_TRUE(peer.head().startsWith("POST /ipp/print HTTP/1.1\r\n"));
    EXPECT_TRUE(peer.head().contains("\r\nContent-Type: application/ipp\r\n"));
    EXPECT_TRUE(peer.head().contains("\r\nContent-Length: 4\r\n"));
}

TEST(IppHttpPost, StatusOutside2xxAndRefusedConnectionFail) {
    FakePeer peer;
    peer.onData = [](FakePeer& p) {
        p.client->write("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n");
    };
    auto r = qm::test::awaitTask(IppHttpPost::post("127.0.0.1", peer.port(), "/ipp/print", "x"));
    ASSERT_TRUE(r.error);
    EXPECT_STREQ(r.errorAs<IppTransportException>()->what(), "HTTP status 503");

    // Listening and closing again yields a port number on which nothing accepts, so the connection
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    r = qm::test::awaitTask(IppHttpPost::post("127.0.0.1", port, "/ipp/print", "x"));
    EXPECT_TRUE(r.errorAs<IppTransportException>());
}

TEST(IppHttpPost, StreamSendsChunksAndReadsTheAnswer) {
    FakePeer peer;
    QByteArray body;
    peer.onData = [&body](FakePeer& p) {
        bool whole = false;
        body = dechunk(p.body(), &whole);
        if (whole) {
            p.client->write(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nDONE\r\n0\r\n\r\n");
        }
    };
    IppHttpPost post("127.0.0.1", peer.port(), "/ipp/print", true);
    post.start();
    std::vector<qm::Pending<void>> sent;
    QByteArray expected;
    // The pages differ in letter and in length, 100,000 to 100,004 bytes, so a lost, repeated or
    // reordered one changes the joined body.
    for (int i = 0; i < 5; ++i) {
        const QByteArray page(100'000 + i, char('a' + i));
        expected += page;
        sent.push_back(post.sendChunk(page));
    }
    ASSERT_TRUE(qm::test::pumpUntil([&] { return sent.back().isCompleted(); }));
    for (const auto& s : sent) EXPECT_FALSE(s.hasError());
    // The peer answers only after the zero-length chunk, and finish() has not sent that yet.
    EXPECT_FALSE(post.answer().isCompleted());
    post.finish();
    ASSERT_TRUE(qm::test::pumpUntil([&] { return post.answer().isCompleted(); }));
    ASSERT_FALSE(post.answer().hasError());
    EXPECT_EQ(*post.answer().peek(), "DONE");
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(peer.head().contains("\r\nTransfer-Encoding: chunked\r\n"));
    // Nothing more goes out once the printer answered.
    EXPECT_TRUE(post.sendChunk("late").hasError());
}

TEST(IppHttpPost, SilentPeerTimesOutOnTheClock) {
    // quietMs is the exact silence after which the post must fail: 10 s for a one-shot post, 600 s
    // for an open stream on which nothing more is written.
    struct Case {
        bool streamed;
        std::int64_t quietMs;
        const char* message;
    };
    const Case cases[] = {
        {false, 10'000, "time-out: the printer stopped answering"},
        {true, 600'000, "time-out: nothing written to the printer"},
    };
    for (const auto& c : cases) {
        FakePeer peer;
        qm::FakeClock clock;
        // In force before the post is created, so that its time limits are measured on the fake
        // clock. It goes out of scope with the case.
        qm::Clock::Override use(clock);
        IppHttpPost post("127.0.0.1", peer.port(), "/ipp/print", c.streamed, "ask");
        post.start();
        if (c.streamed) post.sendChunk("page");
        // Real network traffic moves here while the fake time stands still, so a slow machine
        // cannot trigger the time-out.
        ASSERT_TRUE(qm::test::pumpUntil([&] { return !peer.received.isEmpty(); }));
        clock.advanceMs(c.quietMs - 1);
        qm::test::drainEvents();
        EXPECT_FALSE(post.answer().isCompleted());
        clock.advanceMs(1);
        ASSERT_TRUE(post.answer().hasError());
        // The error is held as an exception pointer, so rethrowing is the way to read its message.
        // An exception of another type is not caught here and fails the test.
        try {
            std::rethrow_exception(post.answer().error());
        } catch (const IppTransportException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A one-shot post's answer that trickles in, a byte every 8 s, ends 60 s after the body
    // left: each byte moves the 10 s of silence, not the deadline.
    {
        FakePeer peer;
        qm::FakeClock clock;
        qm::Clock::Override use(clock);
        IppHttpPost post("127.0.0.1", peer.port(), "/ipp/print", false, "ask");
        post.start();
        ASSERT_TRUE(qm::test::pumpUntil([&] { return peer.body() == "ask"; }));
        // Lets the client handle its pending events before time moves, so that the 60 s are
        // counted from the body having left.
        qm::test::drainEvents();
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
        qsizetype sent = 0;
        // Runs for 8, 16 and so on up to 56, seven steps with one answer byte each. No gap reaches
        // 10 s, so the silence limit never fires.
        for (int second = 8; second < 60; second += 8) {
            clock.advanceMs(8'000);
            peer.client->write(answer.mid(sent++, 1));
            const qsizetype got = sent;
            // The byte has to leave the peer and be read by the client before the next step, or
            // two steps would add up to 16 s of silence.
            ASSERT_TRUE(qm::test::pumpUntil([&] { return peer.client->bytesToWrite() == 0; }));
            qm::test::drainEvents();
            ASSERT_FALSE(post.answer().isCompleted()) << "after " << got << " bytes";
        }
        // Brings the total to 60 s, only 4 s after the last byte, so the failure can come only
        // from the overall deadline; the message confirms it.
        clock.advanceMs(60'000 - 56'000);
        ASSERT_TRUE(post.answer().hasError());
        try {
            std::rethrow_exception(post.answer().error());
        } catch (const IppTransportException& e) {
            EXPECT_STREQ(e.what(), "time-out waiting for the printer's answer");
        }
    }
    // After the body the printer has 60 s to answer.
    FakePeer peer;
    qm::FakeClock clock;
    qm::Clock::Override use(clock);
    IppHttpPost post("127.0.0.1", peer.port(), "/ipp/print", true);
    post.start();
    post.sendChunk("page");
    post.finish();
    // The closing chunk at the peer shows that the whole body has gone out, which is when the wait
    // for the answer begins.
    ASSERT_TRUE(qm::test::pumpUntil([&] { return peer.received.endsWith("0\r\n\r\n"); }));
    // Unlike the one-shot post, a finished stream is not failed after 10 s without an answer; it
    // holds until the full 60 s.
    clock.advanceMs(59'999);
    EXPECT_FALSE(post.answer().isCompleted());
    clock.advanceMs(1);
    EXPECT_TRUE(post.answer().hasError());
}

}  // namespace
}  // namespace rj::ipp
