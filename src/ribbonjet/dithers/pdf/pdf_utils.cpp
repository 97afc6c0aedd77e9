#include "ribbonjet/dithers/pdf/pdf_utils.h"

#include <qcoro/qcorofuture.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <utility>

#include "ribbonjet/dithers/pdf/pdf_engine_process.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::dithers {

using models::RJLogger;

struct PdfUtils::Engine {
    explicit Engine(PdfEngineLimits l) : limits(l) {}
    const PdfEngineLimits limits;
    // Engine thread only: the engine process while a document is open in it, and what it said.
    std::unique_ptr<PdfEngineProcess> process;
    bool open = false;
    int pageCount = 0;
    // Set when the owner goes: pages still queued are skipped.
    std::atomic<bool> gone{false};
    // The user's cancel: the call in progress ends, the ones queued end before they start.
    PdfCallCancel cancel;
};

namespace {

namespace protocol = pdf_engine;

// The thread every engine call runs on, one at a time. Never destroyed: a document closed at
// exit must still find its thread.
QThreadPool& enginePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Engine thread only: one idle engine process kept for the next file, so that opening files
// one after another does not start a process each time. Never destroyed: at exit its channel
// closes with the program and it ends by itself.
std::unique_ptr<PdfEngineProcess>& spareProcess() {
    static auto* spare = new std::unique_ptr<PdfEngineProcess>;
    return *spare;
}

PdfEngineProcess& processOf(PdfUtils::Engine& engine) {
    if (!engine.process) {
        auto& spare = spareProcess();
        if (spare && spare->alive() && spare->limits().callMs == engine.limits.callMs &&
            spare->limits().memoryMb == engine.limits.memoryMb) {
            engine.process = std::move(spare);
        } else {
            engine.process = std::make_unique<PdfEngineProcess>(engine.limits);
        }
    }
    return *engine.process;
}

// Engine thread: the document closed in its process, and the process kept for the next file
// when it answered.
void closeOnEngine(PdfUtils::Engine& engine) {
    if (!engine.process) return;
    if (engine.open && engine.process->running()) {
        try {
            engine.process->call((protocol::Writer() << protocol::Op::close).frame(),
                                 QStringLiteral("closing the PDF"));
        } catch (const PdfError&) {
        }
    }
    engine.open = false;
    if (engine.process->running()) spareProcess() = std::move(engine.process);
    engine.process.reset();
}

template <class R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;
};

template <class F>
QFuture<Outcome<std::invoke_result_t<F>>> startOnEngine(F work) {
    using R = std::invoke_result_t<F>;
    return QtConcurrent::run(&enginePool(), [work = std::move(work)]() mutable {
        Outcome<R> o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
}

template <class R>
QCoro::Task<R> awaitOutcome(QFuture<Outcome<R>> future) {
    Outcome<R> o = co_await future;
    if (o.error) std::rethrow_exception(o.error);
    co_return std::move(*o.value);
}

QString describe(protocol::OpenStatus status) {
    using protocol::OpenStatus;
    switch (status) {
        case OpenStatus::fileNotFound:
            return QStringLiteral("file not found");
        case OpenStatus::invalidFileFormat:
            return QStringLiteral("not a PDF file or damaged");
        case OpenStatus::incorrectPassword:
            return QStringLiteral("incorrect password");
        case OpenStatus::unsupportedSecurityScheme:
            return QStringLiteral("unsupported security scheme");
        case OpenStatus::dataNotYetAvailable:
            return QStringLiteral("data not available");
        default:
            return QStringLiteral("unknown error");
    }
}

// Engine thread: the file opened in the engine process with this password; the engine's
// open status. PdfError when the process stops or takes too long (it is replaced next time).
protocol::OpenStatus openOnEngine(PdfUtils::Engine& engine, const QString& file,
                                  const std::optional<QString>& password) {
    if (engine.cancel.cancelled()) throw PdfCancelled();
    if (engine.open) return protocol::OpenStatus::opened;
    PdfEngineProcess& process = processOf(engine);
    const QString what = QStringLiteral("cannot open ") + file;
    // The password goes in the request, over the channel only.
    protocol::Reader answer(
        process.call((protocol::Writer() << protocol::Op::open << file << bool(password)
                                         << password.value_or(QString()))
                         .frame(),
                     what, &engine.cancel));
    quint8 status = 0;
    answer >> status;
    if (answer.ok() && protocol::Status(status) == protocol::Status::failed) {
        // Refused before the engine tried it (a page tree that refers to itself).
        QString message;
        answer >> message;
        if (answer.ok() && !message.isEmpty())
            throw PdfError(what.toStdString() + ": " + message.toStdString());
    }
    qint32 error = 0, pages = 0;
    answer >> error >> pages;
    if (!answer.ok() || protocol::Status(status) != protocol::Status::ok)
        throw PdfError(what.toStdString() + ": the PDF engine gave a damaged answer");
    const auto outcome = protocol::OpenStatus(error);
    if (outcome == protocol::OpenStatus::opened) {
        engine.open = true;
        engine.pageCount = std::max(0, pages);
    }
    return outcome;
}

void requireOpen(const PdfUtils::Engine& engine) {
    if (engine.cancel.cancelled()) throw PdfCancelled();
    if (!engine.open || engine.gone) throw PdfError("the PDF document is closed");
}

// Engine thread: the engine's answer to a page request, past its status. PdfError with the
// engine's reason when it drew none.
QByteArray pageAnswer(PdfUtils::Engine& engine, int index, const protocol::Writer& request) {
    requireOpen(engine);
    if (index < 0 || index >= engine.pageCount) {
        throw PdfError("no page " + std::to_string(index) + " in a document of " +
                       std::to_string(engine.pageCount));
    }
    QByteArray body;
    try {
        body = engine.process->call(request.frame(),
                                    QStringLiteral("render pdf page %1 failed").arg(index),
                                    &engine.cancel);
    } catch (const PdfError&) {
        engine.open = false;  // the process is gone, and the document with it
        throw;
    }
    protocol::Reader answer(body);
    quint8 status = 0;
    answer >> status;
    if (!answer.ok()) throw PdfError("render pdf page failed");
    if (protocol::Status(status) != protocol::Status::ok) {
        QString message;
        answer >> message;
        throw PdfError(message.isEmpty() ? std::string("render pdf page failed")
                                         : message.toStdString());
    }
    return body;
}

// Engine thread: the page drawn on white at `pixels` (or its part), raw.
cv::Mat pixelsOnEngine(PdfUtils::Engine& engine, int index, QSize pixels, QRect part, bool colour,
                       bool exact) {
    protocol::Writer request;
    request << protocol::Op::pixelsAt << qint32(index) << pixels << part << colour << exact;
    protocol::Reader answer(pageAnswer(engine, index, request));
    quint8 status = 0;
    QByteArray raw;
    qint32 width = 0, height = 0, channels = 0;
    answer >> status >> raw >> width >> height >> channels;
    if (!answer.ok() || width <= 0 || height <= 0 || channels != (colour ? 3 : 1) ||
        raw.size() != qsizetype(width) * height * channels)
        throw PdfError("render pdf page failed: the PDF engine gave a damaged answer");
    cv::Mat out(height, width, colour ? CV_8UC3 : CV_8UC1);
    std::memcpy(out.data, raw.constData(), std::size_t(raw.size()));
    return out;
}

// Engine thread: the page drawn on white at its import size, or at `pixels` when given, as PNG.
RjPdfPage renderOnEngine(PdfUtils::Engine& engine, int index, std::optional<QSize> pixels = {},
                         QRect part = {}) {
    protocol::Writer request;
    if (pixels) {
        request << protocol::Op::pageAt << qint32(index) << *pixels << part;
    } else {
        request << protocol::Op::page << qint32(index);
    }
    protocol::Reader answer(pageAnswer(engine, index, request));
    quint8 status = 0;
    answer >> status;
    QByteArray png;
    qint32 width = 0, height = 0;
    QSizeF points;
    qint64 ms = 0;
    answer >> png >> width >> height >> points >> ms;
    if (!answer.ok() || png.isEmpty() || width <= 0 || height <= 0)
        throw PdfError("render pdf page failed");
    if (RJLogger::isEnabled(RJLogger::Level::debug)) {
        const QSizeF full = points / 72 * protocol::kDpi;
        RJLogger::d(
            QStringLiteral("pdf page %1: %2 x %3 mm, full %4 x %5, rendered %6 x %7 in %8ms")
                .arg(index)
                .arg(points.width() * 25.4 / 72, 0, 'f', 2)
                .arg(points.height() * 25.4 / 72, 0, 'f', 2)
                .arg(full.width(), 0, 'f', 2)
                .arg(full.height(), 0, 'f', 2)
                .arg(width)
                .arg(height)
                .arg(ms));
    }
    return RjPdfPage{models::RjFileImage{png, width, height, models::RjFileImageType::png}};
}

}  // namespace

QSizeF PdfUtils::renderSize(QSizeF pagePoints) {
    return protocol::renderSize(pagePoints);
}

QSize PdfUtils::renderPixels(QSizeF pagePoints) {
    return protocol::renderPixels(pagePoints);
}

PdfUtils::PdfUtils(QString file, PasswordProvider passwordProvider, PdfEngineLimits limits)
    : file_(std::move(file)),
      passwordProvider_(std::move(passwordProvider)),
      engine_(std::make_shared<Engine>(limits)) {}

PdfUtils::~PdfUtils() {
    // The document is closed on the engine thread, and before this returns, so that its
    // process is free for the next file. Pages still queued are skipped, so this waits for
    // one page at most.
    engine_->gone = true;
    QFuture<void> closing =
        QtConcurrent::run(&enginePool(), [engine = engine_] { closeOnEngine(*engine); });
    closing.waitForFinished();
}

QCoro::Task<void> PdfUtils::pdfDocument() {
    auto locking = lock_.lock();
    auto guard = co_await std::move(locking);
    std::optional<QString> password;
    for (int refused = 0;; ++refused) {
        auto opening = awaitOutcome(startOnEngine([engine = engine_, file = file_, password] {
            return openOnEngine(*engine, file, password);
        }));
        const protocol::OpenStatus status = co_await std::move(opening);
        if (status == protocol::OpenStatus::opened) co_return;
        if (status != protocol::OpenStatus::incorrectPassword || !passwordProvider_) {
            throw PdfError("cannot open " + file_.toStdString() + ": " +
                           describe(status).toStdString());
        }
        auto asking = passwordProvider_(refused);
        password = co_await std::move(asking);
        if (!password) throw PdfPasswordCancelled();
    }
}

QCoro::Task<int> PdfUtils::pageCount() {
    auto opening = pdfDocument();
    co_await std::move(opening);
    auto counting = awaitOutcome(startOnEngine([engine = engine_] {
        requireOpen(*engine);
        return engine->pageCount;
    }));
    co_return co_await std::move(counting);
}

QCoro::Task<RjPdfPage> PdfUtils::getPdfPage(int index) {
    auto opening = pdfDocument();
    co_await std::move(opening);
    auto rendering = awaitOutcome(
        startOnEngine([engine = engine_, index] { return renderOnEngine(*engine, index); }));
    co_return co_await std::move(rendering);
}

QCoro::Task<RjPdfPage> PdfUtils::getPdfPageAt(int index, QSize pixels, QRect part) {
    if (pixels.isEmpty()) throw PdfError("render pdf page failed: no size");
    auto opening = pdfDocument();
    co_await std::move(opening);
    auto rendering = awaitOutcome(startOnEngine([engine = engine_, index, pixels, part] {
        return renderOnEngine(*engine, index, pixels, part);
    }));
    co_return co_await std::move(rendering);
}

QCoro::Task<cv::Mat> PdfUtils::getPdfPixelsAt(int index, QSize pixels, QRect part, bool colour,
                                              QSize tileBound, bool exactScale) {
    if (pixels.isEmpty()) throw PdfError("render pdf page failed: no size");
    auto opening = pdfDocument();
    co_await std::move(opening);
    const auto draw = [this, index, pixels, colour, exactScale](QRect rect) {
        return awaitOutcome(
            startOnEngine([engine = engine_, index, pixels, rect, colour, exactScale] {
                return pixelsOnEngine(*engine, index, pixels, rect, colour, exactScale);
            }));
    };
    const auto fits = [tileBound](QSize tile) {
        return protocol::boundedPrintPixels(tile) == tile &&
               (tileBound.isEmpty() ||
                (tile.width() <= tileBound.width() && tile.height() <= tileBound.height()));
    };
    part &= QRect(QPoint(0, 0), pixels);
    if (part.isEmpty() || fits(part.size())) {
        auto rendering = draw(part);
        co_return co_await std::move(rendering);
    }
    // Tiles of one size, so that each is drawn at the page's one scale; the last of a row or
    // column ends at the part's edge and overlaps the one before.
    int across = 1, down = 1;
    const auto tile = [&part, &across, &down] {
        return QSize((part.width() + across - 1) / across, (part.height() + down - 1) / down);
    };
    while (!fits(tile())) {
        if (tile().width() >= tile().height()) {
            ++across;
        } else {
            ++down;
        }
    }
    const QSize t = tile();
    // Each tile is laid into the whole on the engine's thread as it comes: a large label's
    // hundred megabytes are never copied on the caller's (the window's) thread. The tiles are
    // drawn one after another, each into its own place.
    cv::Mat out(part.height(), part.width(), colour ? CV_8UC3 : CV_8UC1);
    for (int j = 0; j < down; ++j) {
        for (int i = 0; i < across; ++i) {
            const QPoint at(std::min(i * t.width(), part.width() - t.width()),
                            std::min(j * t.height(), part.height() - t.height()));
            const QRect rect(part.topLeft() + at, t);
            cv::Mat into = out(cv::Rect(at.x(), at.y(), t.width(), t.height()));
            auto laying = awaitOutcome(startOnEngine(
                [engine = engine_, index, pixels, rect, colour, exactScale, into]() mutable {
                    const cv::Mat piece =
                        pixelsOnEngine(*engine, index, pixels, rect, colour, exactScale);
                    if (piece.size() != into.size() || piece.type() != into.type())
                        throw PdfError("render pdf page failed: the PDF engine drew another size");
                    piece.copyTo(into);
                    return true;
                }));
            co_await std::move(laying);
        }
    }
    co_return out;
}

QCoro::Task<std::vector<RjPdfPage>> PdfUtils::renderPdfPages(int lastIndex) {
    std::vector<RjPdfPage> pages;
    if (lastIndex < 0) co_return pages;
    auto opening = pdfDocument();
    co_await std::move(opening);
    // All pages queue on the engine at once; the engine process draws and encodes them in
    // turn.
    std::vector<QFuture<Outcome<RjPdfPage>>> rendering;
    for (int i = 0; i <= lastIndex; ++i) {
        rendering.push_back(
            startOnEngine([engine = engine_, i] { return renderOnEngine(*engine, i); }));
    }
    for (auto& future : rendering) {
        auto drawing = awaitOutcome(future);
        pages.push_back(co_await std::move(drawing));
    }
    co_return pages;
}

QCoro::Task<std::vector<RjPdfPage>> PdfUtils::renderAllPdfPages() {
    auto counting = pageCount();
    const int count = co_await std::move(counting);
    auto rendering = renderPdfPages(count - 1);
    co_return co_await std::move(rendering);
}

void PdfUtils::cancel() {
    engine_->cancel.cancel();
}

QCoro::Task<void> PdfUtils::dispose() {
    auto locking = lock_.lock();
    auto guard = co_await std::move(locking);
    auto closing = awaitOutcome(startOnEngine([engine = engine_] {
        closeOnEngine(*engine);
        return true;
    }));
    co_await std::move(closing);
}

}  // namespace rj::dithers
