// The PDF engine process. Reads requests from its channel, one at a time, and answers each:
// open a file (with the password the request carries), draw one page at print size on white
// as PNG or as raw rows, close. It limits its own address space first, so that a file that makes
// the engine take memory without end ends this process and not the program; the program ends it
// when an answer takes too long and starts another. It ends with the program: when the thread that
// started it ends (the program quit or was killed) or the program's end of the channel closes,
// even while the engine is stuck in a file.
//
//   quillmark_pdf_engine --memory-mb <n> [--parent <pid>]
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "allocation_watch.h"
#include "foundation/process/child_side.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_page_tree_scan.h"

namespace {

namespace protocol = rj::dithers::pdf_engine;
using protocol::Op;
using protocol::Status;

std::optional<QByteArray> readFrame(int fd) {
    unsigned char header[4];
    if (!qm::child::readExactly(fd, header, 4)) return std::nullopt;
    const std::uint32_t n = protocol::frameLength(header);
    if (n > protocol::kMaxFrameBytes) return std::nullopt;
    QByteArray body(qsizetype(n), Qt::Uninitialized);
    if (!qm::child::readExactly(fd, body.data(), n)) return std::nullopt;
    return body;
}

// A closed document's memory goes back to the system once no request has come for this long:
// a job opens and closes the file for every label, and trimmed after each, the next label
// faulted its tens of MB in afresh, which cost more than drawing it.
constexpr int kTrimWhenIdleMs = 2000;

// Waits for the next request up to `ms`; false when none came in that time.
bool requestWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&p, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        return ready != 0;
    }
}

QByteArray failed(const QString& message) {
    return (protocol::Writer() << Status::failed << message).frame();
}

QByteArray encodePng(const QImage& page) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);  // deflate level 1: the page is decoded again within the session
    if (!writer.write(page)) return {};
    return png;
}

class Engine {
public:
    QByteArray open(protocol::Reader& request) {
        QString path;
        bool hasPassword = false;
        QString password;
        request >> path >> hasPassword >> password;
        if (!request.ok()) return failed(QStringLiteral("a damaged open request"));
        document_.reset();
        // Qt Pdf never returns from a page tree that names itself: such a file is refused
        // with a plain reason. An encrypted file's streams cannot be read, so it is not looked
        // at again once a password is given.
        if (!hasPassword && pageTreeRefersToItself(path))
            return failed(QStringLiteral("its page tree refers to itself"));
        auto document = std::make_unique<QPdfDocument>();
        if (hasPassword) document->setPassword(password);
        const QPdfDocument::Error error = document->load(path);
        qint32 pages = 0;
        if (error == QPdfDocument::Error::None) {
            pages = document->pageCount();
            document_ = std::move(document);
        }
        static_assert(int(QPdfDocument::Error::IncorrectPassword) ==
                      int(protocol::OpenStatus::incorrectPassword));
        return (protocol::Writer() << Status::ok << qint32(error) << pages).frame();
    }

    // The page at its import size, or at the size asked for (bounded) with `sized`, as PNG.
    QByteArray page(protocol::Reader& request, bool sized = false) {
        QString error;
        const std::optional<Drawn> d = draw(asked(request, sized), false, error);
        if (!d) return failed(error);
        // The engine leaves the background transparent; paper is white.
        QImage page(d->image.size(), QImage::Format_ARGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.drawImage(0, 0, d->image);
        }
        const QByteArray png = encodePng(page);
        if (png.isEmpty()) return failed(QStringLiteral("the page cannot be encoded"));
        return (protocol::Writer() << Status::ok << png << qint32(page.width())
                                   << qint32(page.height()) << d->points << d->ms)
            .frame();
    }

    // The page at the size asked for, on white, as raw rows: no encoding for the program to
    // undo, and grey a third of colour's bytes.
    QByteArray pixels(protocol::Reader& request) {
        QString error;
        const Asked page = asked(request, true);
        bool colour = false;
        bool exact = false;
        request >> colour >> exact;
        if (!request.ok()) return failed(QStringLiteral("a damaged page request"));
        std::optional<Drawn> d = draw(page, exact, error);
        if (!d) return failed(error);
        // The engine's own format is read as it is: a converted copy would double the
        // engine's largest allocation.
        const bool premultiplied = d->image.format() != QImage::Format_ARGB32;
        const QImage image = premultiplied
                                 ? d->image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 : std::move(d->image);
        d->image = QImage();
        const int w = image.width();
        const int h = image.height();
        const int channels = colour ? 3 : 1;
        QByteArray raw(qsizetype(w) * h * channels, Qt::Uninitialized);
        auto* to = reinterpret_cast<uchar*>(raw.data());
        for (int y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // Most of a page is bare paper or black ink: no blend, no weighing.
                if (from[x] == 0 || from[x] == 0xff000000u) {
                    const uchar v = from[x] == 0 ? 255 : 0;
                    for (int c = 0; c < channels; ++c) *to++ = v;
                    continue;
                }
                // On white: what is not covered shows the paper.
                const int alpha = qAlpha(from[x]);
                const int paper = 255 - alpha;
                const auto onWhite = [premultiplied, alpha, paper](int c) {
                    if (alpha == 0) return 255;
                    if (premultiplied || alpha == 255) return c + paper;
                    return (c * alpha + 255 * paper + 127) / 255;
                };
                const int r = onWhite(qRed(from[x]));
                const int g = onWhite(qGreen(from[x]));
                const int b = onWhite(qBlue(from[x]));
                if (colour) {
                    *to++ = uchar(b);
                    *to++ = uchar(g);
                    *to++ = uchar(r);
                } else {
                    // The weights and rounding of the program's own colour to grey.
                    *to++ = uchar((b * 1868 + g * 9617 + r * 4899 + (1 << 13)) >> 14);
                }
            }
        }
        return (protocol::Writer() << Status::ok << raw << qint32(w) << qint32(h)
                                   << qint32(channels) << d->points << d->ms)
            .frame();
    }

    QByteArray close() {
        document_.reset();
        return (protocol::Writer() << Status::ok).frame();
    }

private:
    struct Drawn {
        QImage image;  // as the engine drew it: transparent where nothing is
        QSizeF points;
        qint64 ms = 0;
    };

    // A page request: the page, and with `sized` the size asked and its part.
    struct Asked {
        bool ok = false;
        bool sized = false;
        qint32 index = -1;
        QSize wanted;
        QRect part;
    };
    static Asked asked(protocol::Reader& request, bool sized) {
        Asked a;
        a.sized = sized;
        request >> a.index;
        if (sized) request >> a.wanted >> a.part;
        a.ok = request.ok() && (!sized || !a.wanted.isEmpty());
        return a;
    }

    // The page asked for: at its import size, or with `sized` at the size asked (bounded) or
    // only its part, with `exact` at exactly the page's scale. None with the reason in `error`.
    std::optional<Drawn> draw(const Asked& a, bool exact, QString& error) {
        if (!a.ok) {
            error = QStringLiteral("a damaged page request");
            return std::nullopt;
        }
        const qint32 index = a.index;
        const bool sized = a.sized;
        const QSize wanted = a.wanted;
        QRect part = a.part;
        if (!part.isNull()) {
            part &= QRect(QPoint(0, 0), wanted);
            if (part.isEmpty() || protocol::boundedPrintPixels(part.size()) != part.size() ||
                wanted.width() > protocol::kMaxPartPageSide ||
                wanted.height() > protocol::kMaxPartPageSide) {
                error = QStringLiteral("the part of the page is beyond the engine's bounds");
                return std::nullopt;
            }
        }
        if (!document_) {
            error = QStringLiteral("the PDF document is closed");
            return std::nullopt;
        }
        if (index < 0 || index >= document_->pageCount()) {
            error = QStringLiteral("no page %1 in a document of %2")
                        .arg(index)
                        .arg(document_->pageCount());
            return std::nullopt;
        }
        Drawn d;
        d.points = document_->pagePointSize(index);
        if (!(d.points.width() > 0 && d.points.height() > 0)) {
            error = QStringLiteral("render pdf page failed");
            return std::nullopt;
        }
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        QElapsedTimer timer;
        timer.start();
        if (part.isNull()) {
            const QSize pixels =
                sized ? protocol::boundedPrintPixels(wanted) : protocol::renderPixels(d.points);
            d.image = document_->render(index, pixels, options);
        } else if (exact) {
            // Qt Pdf 6.4 scales a part by its clip's width less one over the picture's width:
            // a clip a pixel wider than the picture leaves the page's own scale, whatever the
            // part's size, so that parts of any size line up as one drawing.
            options.setScaledSize(wanted);
            options.setScaledClipRect(QRect(part.topLeft(), part.size() + QSize(1, 1)));
            d.image = document_->render(index, part.size(), options);
        } else {
            // The page's size is grown by as much so that the part keeps the page's scale, to
            // the rounding of the grown size.
            const auto grown = [](int whole, int side) {
                return int(std::lround(double(whole) * side / std::max(1, side - 1)));
            };
            options.setScaledSize(
                QSize(grown(wanted.width(), part.width()), grown(wanted.height(), part.height())));
            options.setScaledClipRect(part);
            d.image = document_->render(index, part.size(), options);
        }
        d.ms = timer.elapsed();
        if (d.image.isNull()) {
            error = QStringLiteral("render pdf page failed");
            return std::nullopt;
        }
        return d;
    }

    static bool pageTreeRefersToItself(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) return false;
        const uchar* bytes = f.map(0, f.size());
        if (!bytes) return false;
        // The check holds only views of the file and bounded copies, and gives up (false)
        // past its own bounds; bad_alloc under the address-space limit counts the same.
        try {
            return rj::dithers::PdfPageTreeScan::hasCycle(
                QByteArrayView(reinterpret_cast<const char*>(bytes), f.size()));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::unique_ptr<QPdfDocument> document_;
};

}  // namespace

int main(int argc, char** argv) {
    long memoryMb = 0;
    long parent = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-mb") == 0) memoryMb = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--parent") == 0) parent = std::atol(argv[i + 1]);
    }
    if (memoryMb <= 0) {
        std::fprintf(stderr, "usage: %s --memory-mb <n> (started by the program)\n", argv[0]);
        return 2;
    }
    const int fd = protocol::kChannelFd;
    qm::child::endWithParent(pid_t(parent), fd);
    // An allocation that fails under the limit ends the engine as out of memory, which the
    // program says in words.
    qm::child::applyLimits(memoryMb, 0);
#if defined(__GLIBC__)
    // Every page of a job asks for blocks of tens of MB, beyond the largest the C library
    // takes from its heap: mapped afresh each time, their first touch cost more than drawing.
    // Kept on the heap and not handed back, the next page reuses the same pages.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, int(std::min(memoryMb, 1024L) << 20));
#endif
    QCoreApplication app(argc, argv);
    Engine engine;
    bool trimWhenIdle = false;
    while (true) {
#if defined(__GLIBC__)
        // An engine whose document closed may wait long as the spare for the next file: once
        // idle, the pages' memory kept for reuse within a job goes back to the system.
        if (trimWhenIdle && !requestWithin(fd, kTrimWhenIdleMs)) malloc_trim(0);
#endif
        trimWhenIdle = false;
        const auto body = readFrame(fd);
        if (!body) break;
        protocol::Reader request(*body);
        quint8 op = 0;
        request >> op;
        qm::pdf_engine::resetAllocationFailed();
        QByteArray answer;
        switch (Op(op)) {
            case Op::open:
                answer = engine.open(request);
                break;
            case Op::page:
                answer = engine.page(request);
                break;
            case Op::pageAt:
                answer = engine.page(request, true);
                break;
            case Op::pixelsAt:
                answer = engine.pixels(request);
                break;
            case Op::close:
                answer = engine.close();
                break;
            default:
                answer = failed(QStringLiteral("an unknown request"));
                break;
        }
        // A request that failed for want of memory ends the engine as out of memory, as an
        // allocation of its own that throws does: the program says which limit it met.
        if (qm::pdf_engine::allocationFailed() && answer.size() > 4 &&
            quint8(answer[4]) == quint8(Status::failed))
            std::_Exit(qm::child::kExitOutOfMemory);
        if (!protocol::sendAll(fd, answer)) break;
        trimWhenIdle = Op(op) == Op::close;
    }
    return 0;  // the program closed the channel
}
