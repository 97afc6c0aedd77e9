// Streams 4 x 6 in labels at 12 dots/mm (1219 x 1828, a dithered photo each) into one IPP
// job and prints the resident memory after 1, 10 and 100 labels: pages are not kept, so it
// stays flat. The printer is a sink on 127.0.0.1 that reads everything and answers OK.
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include "bench_image.h"
#include "foundation/async/clock.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "support/program_setup.h"

namespace {

long rssKb() {
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toLong();
    }
    return -1;
}

QByteArray okAnswer() {
    // version 2.0, successful-ok, request 1; job group with job-id 1; end.
    QByteArray ipp(
        "\x02\x00\x00\x00\x00\x00\x00\x01\x02\x21\x00\x06job-id\x00\x04\x00\x00\x00\x01\x03", 25);
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(ipp.size()) + "\r\n\r\n" +
           ipp;
}

QCoro::Task<void> run(int port, QCoreApplication& app) {
    rj::commands::NetworkIppPrinter printer(
        rj::ipp::IppTarget{"127.0.0.1", port, rj::ipp::IppDialect::vendor});
    const cv::Mat photo = benchPicture(1219, 1828);
    cv::Mat dithered;
    cv::threshold(photo, dithered, 128, 255, cv::THRESH_BINARY);
    const QByteArray pixels(reinterpret_cast<const char*>(dithered.data),
                            qsizetype(dithered.total()));
    auto job = co_await printer.startPrintStreamJob(8, false, 1828, 0, 1219, 152.4, 101.6, 4);
    std::printf("labels rss_kb\n");
    for (int n = 1; n <= 100; ++n) {
        co_await job->sendGrayImage(pixels, 300, 300, 1828, 1219);
        if (n == 1 || n == 10 || n == 100) std::printf("%d %ld\n", n, rssKb());
    }
    job->complete();
    while (!job->isDone()) co_await qm::delayMs(10);
    app.quit();
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    std::printf("memory: %s\n", memory);
    QCoreApplication app(argc, argv);
    QTcpServer sink;
    sink.listen(QHostAddress::LocalHost);
    QObject::connect(&sink, &QTcpServer::newConnection, &sink, [&] {
        QTcpSocket* s = sink.nextPendingConnection();
        auto tail = std::make_shared<QByteArray>();
        auto chunked = std::make_shared<int>(-1);
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, tail, chunked] {
            const QByteArray in = s->readAll();
            *tail = (*tail + in).right(64);
            if (*chunked < 0) *chunked = tail->contains("chunked") || in.contains("chunked");
            // One-shot requests end with the IPP end tag; the stream with the last chunk.
            if ((*chunked == 1 && tail->endsWith("0\r\n\r\n")) ||
                (*chunked == 0 && tail->endsWith('\x03'))) {
                s->write(okAnswer());
            }
        });
    });
    auto task = run(sink.serverPort(), app);
    return app.exec();
}
