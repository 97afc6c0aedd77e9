// The vendor dialect against a fake access-point printer on a QTcpServer: libcups reads the
// requests it receives and the raster that follows the Send-Document in the chunked body.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <cups/ipp.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <cstring>

#include "ribbonjet/commands/command_errors.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "support/await_task.h"

namespace rj::commands {
namespace {

// A cursor over bytes already received. After a message has been parsed, pos is the offset of
// whatever follows it, which is how the raster behind a Send-Document is found.
struct Reading {
    QByteArray bytes;
    qsizetype pos = 0;
};

// The read callback for ippReadIO. It hands out the smaller of what is wanted and what is left, so
// a short message ends in a return of 0 instead of a read past the buffer.
ssize_t readFrom(void* ctx, ipp_uchar_t* out, size_t want) {
    auto* b = static_cast<Reading*>(ctx);
    const auto n = std::min<qsizetype>(qsizetype(want), b->bytes.size() - b->pos);
    std::memcpy(out, b->bytes.constData() + b->pos, size_t(n));
    b->pos += n;
    return n;
}

// The write callback for ippWriteIO. ctx is the QByteArray to grow, and returning n reports the
// bytes as fully taken.
ssize_t writeTo(void* ctx, ipp_uchar_t* in, size_t n) {
    static_cast<QByteArray*>(ctx)->append(reinterpret_cast<const char*>(in), qsizetype(n));
    return ssize_t(n);
}

// Builds an IPP answer with any status, not just a successful one. The job-id goes into refusals
// too, and a null message leaves status-message out.
QByteArray okAnswer(int jobId, ipp_status_t status = IPP_STATUS_OK, const char* message = nullptr) {
    ipp_t* ipp = ippNew();
    ippSetVersion(ipp, 2, 0);
    ippSetStatusCode(ipp, status);
    ippSetRequestId(ipp, 1);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    if (message) {
        ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, message);
    }
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", jobId);
    QByteArray out;
    // The 1 asks for blocking mode, so this single call writes the complete message to out.
    ippWriteIO(&out, writeTo, 1, nullptr, ipp);
    ippDelete(ipp);
    return out;
}

// One request as the printer got it, body already unframed.
struct Received {
    QByteArray head;
    QByteArray body;
};

// Undoes HTTP chunked framing, always from the start of the body. *whole turns true only at the
// zero-length chunk; before that the result is just what has arrived so far. For
// "3\r\nabc\r\n0\r\n\r\n" the first chunk has eol 1 and n 3, so pos moves to 1+2+3+2 = 8, where
// the 0 ends it.
QByteArray dechunk(const QByteArray& in, bool* whole) {
    QByteArray out;
    qsizetype pos = 0;
    *whole = false;
    while (true) {
        const qsizetype eol = in.indexOf("\r\n", pos);
        if (eol < 0) return out;
        bool ok = false;
        const int n = in.mid(pos, eol - pos).toInt(&ok, 16);
        // Takes a chunk only once its data and closing CRLF are there; a size line that is not
        // hexadecimal also stops here, with *whole still false.
        if (!ok || in.size() < eol + 2 + n + 2) return out;
        if (n == 0) {
            *whole = true;
            return out;
        }
        out += in.mid(eol + 2, n);
        pos = eol + 2 + n + 2;
    }
}

class VendorPrinter {
public:
    // Listens on a free loopback port and answers each complete request with the current status
    // and statusMessage. The application object has to exist before the sockets can deliver
    // events.
    VendorPrinter() {
        qm::test::coreApp();
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            // One buffer per connection, kept alive by the handler's copy of the pointer. A
            // request may arrive over several readyRead signals, and each early return below
            // leaves the bytes here for the next one.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                Received r{buffer->left(end + 4), {}};
                const QByteArray rest = buffer->mid(end + 4);
                if (r.head.contains("chunked")) {
                    bool whole = false;
                    r.body = dechunk(rest, &whole);
                    if (!whole) return;
                } else {
                    // The 16 skips the header name, colon and space, and the cut at '\r' leaves
                    // the number: "Content-Length: 120\r\n" gives 120.
                    const int length =
                        r.head.mid(r.head.indexOf("Content-Length: ") + 16).split('\r')[0].toInt();
                    if (rest.size() < length) return;
                    r.body = rest;
                }
                // Recorded before the answer is written, so a client that has its answer can count
                // on the request being in the list.
                requests.push_back(r);
                const QByteArray ipp =
                    okAnswer(42, status, statusMessage.isEmpty() ? nullptr : statusMessage.data());
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                         QByteArray::number(ipp.size()) + "\r\n\r\n" + ipp);
                // Empties the buffer so that another request on the same connection starts from
                // its own head.
                buffer->clear();
            });
        });
    }
    int port() const { return server_.serverPort(); }
    std::vector<Received> requests;
    // Read at the moment of answering, so a test can set it after construction, as long as that is
    // before the client's call.
    ipp_status_t status = IPP_STATUS_OK;
    QByteArray statusMessage;

private:
    // As the last member it is destroyed first, along with the sockets it owns, while the fields
    // their handlers write to still exist.
    QTcpServer server_;
};

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// Reads one message and leaves r.pos just behind it, which is why r is taken by reference.
// IPP_STATE_DATA means the end of the attributes was reached. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
IppPtr parse(Reading& r) {
    IppPtr ipp(ippNew(), &ippDelete);
    EXPECT_EQ(ippReadIO(&r, readFrom, 1, nullptr, ipp.get()), IPP_STATE_DATA);
    return ipp;
}

TEST(IppVendorPeer, StreamedJobInTheVendorDialect) {
    VendorPrinter printer;
    NetworkIppPrinter client(ipp::IppTarget{"127.0.0.1", printer.port(), ipp::IppDialect::vendor});
    const auto opened =
        qm::test::awaitTask(client.startPrintStreamJob(7, true, 16, 1, 24, 2, 3, 4));
    // The first test is for a task that finished with a value, the second for a job that was
    // really opened; the busy printer further down gives the one without the other.
    ASSERT_TRUE(opened.value && *opened.value);
    std::shared_ptr<IppPrinterTaskStream> job = *opened.value;
    EXPECT_EQ(job->jobId(), 42);
    // 16 rows of 24 one-byte pixels. The single zero at index 5 would show up a shifted or
    // mirrored row, and the different second page would show up swapped pages.
    QByteArray first(16 * 24, '\xFF');
    first[5] = 0;
    const QByteArray second(16 * 24, '\x40');
    for (const auto& page : {first, second}) {
        struct Sent {
            bool done = false;
        };
        auto sent = std::make_shared<Sent>();
        // The coroutine takes its arguments by value and captures nothing: its frame then owns the
        // job, the page and the flag, and does not depend on the lambda object while it is
        // suspended.
        auto run = [](std::shared_ptr<IppPrinterTaskStream> j, QByteArray p,
                      std::shared_ptr<Sent> s) -> QCoro::Task<void> {
            co_await j->sendGrayImage(p, 200, 200, 16, 24);
            s->done = true;
        };
        auto task = run(job, page, sent);
        // Waits for each page before sending the next, so the two sends never overlap and their
        // order is fixed.
        ASSERT_TRUE(qm::test::pumpUntil([&] { return sent->done; }));
    }
    EXPECT_FALSE(job->isDone());
    job->complete();
    // The fake printer records a chunked request once its final chunk is in, so the Send-Document
    // can be counted only after complete() has ended the body.
    ASSERT_TRUE(qm::test::pumpUntil([&] { return job->isDone(); }));
    ASSERT_EQ(printer.requests.size(), 2u);

    Reading create{printer.requests[0].body};
    auto createIpp = parse(create);
    EXPECT_EQ(ippGetOperation(createIpp.get()), IPP_OP_CREATE_JOB);
    EXPECT_STREQ(
        ippGetString(ippFindAttribute(createIpp.get(), "printer-uri", IPP_TAG_URI), 0, nullptr),
        "ipp://127.0.0.1/printer/127.0.0.1");
    auto* format = ippFindAttribute(createIpp.get(), "document-format", IPP_TAG_MIMETYPE);
    ASSERT_NE(format, nullptr);
    // The format is expected in the job group here, and as image/urf, while the Send-Document
    // below names image/pwg.
    EXPECT_EQ(ippGetGroupTag(format), IPP_TAG_JOB);
    EXPECT_STREQ(ippGetString(format, 0, nullptr), "image/urf");
    for (const auto& [name, value] : {std::pair{"print-darkness", 7},
                                      {"print-speed", 4},
                                      {"print-paper-type", 1},
                                      {"print-dotted", 1}}) {
        auto* a = ippFindAttribute(createIpp.get(), name, IPP_TAG_INTEGER);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(ippGetInteger(a, 0), value) << name;
    }

    const Received& send = printer.requests[1];
    EXPECT_TRUE(send.head.contains("Transfer-Encoding: chunked"));
    Reading document{send.body};
    auto sendIpp = parse(document);
    EXPECT_EQ(ippGetOperation(sendIpp.get()), IPP_OP_SEND_DOCUMENT);
    EXPECT_EQ(ippGetInteger(ippFindAttribute(sendIpp.get(), "job-id", IPP_TAG_INTEGER), 0), 42);
    EXPECT_STREQ(ippGetString(ippFindAttribute(sendIpp.get(), "document-format", IPP_TAG_MIMETYPE),
                              0, nullptr),
                 "image/pwg");
    // The raster stream follows the message.
    const QByteArray raster = send.body.mid(document.pos);
    // cupsRasterOpen reads from a file descriptor, so the bytes go through a pipe. They are
    // written in full before anyone reads, which works because two small pages fit in the pipe's
    // buffer; much larger pages would block the write.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], raster.constData(), size_t(raster.size())), raster.size());
    // Without this close the read of a third header would wait for more data instead of meeting
    // the end of the stream.
    close(fds[1]);
    cups_raster_t* r = cupsRasterOpen(fds[0], CUPS_RASTER_READ);
    for (const auto& page : {first, second}) {
        cups_page_header2_t h;
        ASSERT_TRUE(cupsRasterReadHeader2(r, &h));
        EXPECT_EQ(h.cupsWidth, 24u);
        EXPECT_EQ(h.cupsHeight, 16u);
        EXPECT_EQ(h.PageSize[0], 24u);  // the label in dots
        QByteArray pixels(page.size(), 0);
        for (int row = 0; row < 16; ++row) {
            cupsRasterReadPixels(r, reinterpret_cast<unsigned char*>(pixels.data()) + row * 24, 24);
        }
        EXPECT_EQ(pixels, page);
    }
    cups_page_header2_t h;
    // No third header: the stream held exactly the two pages.
    EXPECT_FALSE(cupsRasterReadHeader2(r, &h));
    cupsRasterClose(r);
    close(fds[0]);
}

// The program's clients ask each printer its dialect: a printer that offers no PWG raster in
// the standard form but answers in the vendor form gets the vendor dialect; one that refuses
// both is said to speak neither, before any job is made.
TEST(IppVendorPeer, TheDialectComesFromThePrintersAnswers) {
    {
        // This printer answers with success but never lists document-format-supported, so the
        // standard question yields no PWG raster while the vendor question still counts as
        // answered.
        VendorPrinter printer;
        NetworkIppPrinter client(
            ipp::IppTarget{"127.0.0.1", printer.port(), ipp::IppDialect::automatic});
        const auto opened =
            qm::test::awaitTask(client.startPrintStreamJob(7, true, 16, 1, 24, 2, 3, 4));
        ASSERT_TRUE(opened.value && *opened.value);
        EXPECT_EQ(client.target().dialect, ipp::IppDialect::vendor);
        ASSERT_GE(printer.requests.size(), 3u);
        Reading asked{printer.requests[0].body};
        auto askedIpp = parse(asked);
        EXPECT_EQ(ippGetOperation(askedIpp.get()), IPP_OP_GET_PRINTER_ATTRIBUTES);
        EXPECT_STREQ(
            ippGetString(ippFindAttribute(askedIpp.get(), "requested-attributes", IPP_TAG_KEYWORD),
                         0, nullptr),
            "document-format-supported");
        // Requests 0 and 1 were the two questions about the dialect, so the job's creation is the
        // third.
        Reading create{printer.requests[2].body};
        auto createIpp = parse(create);
        EXPECT_EQ(ippGetOperation(createIpp.get()), IPP_OP_CREATE_JOB);
        EXPECT_STREQ(
            ippGetString(ippFindAttribute(createIpp.get(), "printer-uri", IPP_TAG_URI), 0, nullptr),
            "ipp://127.0.0.1/printer/127.0.0.1");
        (*opened.value)->complete();
    }
    {
        VendorPrinter printer;
        // Applies to both questions, so neither form of the dialect is accepted.
        printer.status = IPP_STATUS_ERROR_NOT_FOUND;
        NetworkIppPrinter client(
            ipp::IppTarget{"127.0.0.1", printer.port(), ipp::IppDialect::automatic});
        const auto state = qm::test::awaitTask(client.getPrinterState());
        ASSERT_TRUE(state.error);
        EXPECT_THROW(std::rethrow_exception(state.error), IppDialectUnsupportedException);
        EXPECT_EQ(printer.requests.size(), 2u);  // one question in each form, no job
    }
}

// A printer that refuses the job for what it asks (media it does not support) is asked once,
// and its reason reaches the caller; a busy printer may be asked again.
TEST(IppVendorPeer, ARefusedJobIsNotAskedAgainAndSaysWhy) {
    VendorPrinter printer;
    printer.status = IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES;
    printer.statusMessage = "Unsupported media-col collection value";
    NetworkIppPrinter client(ipp::IppTarget{"127.0.0.1", printer.port(), ipp::IppDialect::vendor});
    const auto opened =
        qm::test::awaitTask(client.startPrintStreamJob(7, true, 16, 1, 24, 2, 3, 4));
    ASSERT_TRUE(opened.error);
    try {
        std::rethrow_exception(opened.error);
    } catch (const IppRequestRefusedException& e) {
        // The reason is the status-message text of the answer, passed on unchanged.
        EXPECT_EQ(e.reason(), QStringLiteral("Unsupported media-col collection value"));
    } catch (...) {
        ADD_FAILURE() << "not a refusal";
    }
    EXPECT_EQ(printer.requests.size(), 1u);

    VendorPrinter busy;
    busy.status = IPP_STATUS_ERROR_BUSY;
    NetworkIppPrinter later(ipp::IppTarget{"127.0.0.1", busy.port(), ipp::IppDialect::vendor});
    const auto tried = qm::test::awaitTask(later.startPrintStreamJob(7, true, 16, 1, 24, 2, 3, 4));
    // Busy is not an error to the caller: the task ends normally but hands back no job, which
    // leaves room for another try.
    ASSERT_FALSE(tried.error);
    EXPECT_FALSE(tried.value && *tried.value);
}

}  // namespace
}  // namespace rj::commands
