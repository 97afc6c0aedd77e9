// Opens a 50-page A4 PDF (text and a photo on each page, written by QPdfWriter) on the PDF
// workbench and prints the timeline: first page shown, all pages in, all dithered, peak
// resident memory; then times pdftoppm drawing the same pages to PNG at the same size.
// Usage: workbench_pdf_bench [pages]   (QT_QPA_PLATFORM=offscreen)

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "core/settings/storage_service.h"
#include "pages/image/image_workbench_page.h"
#include "support/program_setup.h"

using namespace qm;

namespace {

// A gradient with noise over it. The fixed seed makes every run draw the same picture, so timings
// can be compared. One n from 0 to 39 is added to all three channels of a pixel. Red and green can
// wrap: at x = 1199 red is 254 + n, so n = 39 gives 293 % 256 = 37. Blue reaches 127 + 39 = 166 at
// most.
QImage photo() {
    QImage img(1200, 800, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
        // RGB32 keeps each pixel as one 32-bit QRgb, which is what makes the cast from bytes
        // valid.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(40));
            line[x] = qRgb((x * 255 / 1200 + n) % 256, (y * 255 / 800 + n) % 256,
                           ((x + y) * 128 / 2000 + n) % 256);
        }
    }
    return img;
}

// Returns false when the painter cannot start on the file or cannot finish it. The picture is made
// once and drawn on each page.
bool writePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setResolution(254);  // tenths of a millimetre
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&writer)) return false;
    const QImage picture = photo();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        // begin() has already opened the first page; a call for i = 0 would leave a blank one in
        // front.
        if (i > 0) writer.newPage();
        // A4 is 2100 x 2970 units here, so the picture leaves 15 mm at each side and ends at 1350.
        // The last text line starts at 1450 + 29 * 48 = 2842 and ends at 2892, still on the page.
        p.drawImage(QRectF(150, 150, 1800, 1200), picture);
        for (int line = 0; line < 30; ++line)
            p.drawText(
                QRectF(150, 1450 + line * 48, 1800, 50),
                QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog")
                    .arg(i + 1)
                    .arg(line));
    }
    return p.end();
}

// Linux gives ru_maxrss in KiB. It is a high-water mark of this process alone, so pdftoppm, a
// child, does not count in it.
double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    std::printf("memory: %s\n", memory);
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which becomes one page.
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath(QStringLiteral("settings.json")));
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    if (!writePdf(pdf, pages)) {
        std::fprintf(stderr, "cannot write the sample PDF\n");
        return 1;
    }

    pages::ImageWorkbenchPage page(pages::ImageFromType::pdf);
    pages::ImageState& state = page.state();
    QElapsedTimer clock;
    qint64 first = -1, all = -1, dithered = -1;
    // The signal can come many times; the test on first keeps only the earliest time at which the
    // state holds a page.
    QObject::connect(&state, &pages::ImageState::changed, [&] {
        if (first < 0 && !state.isEmpty()) first = clock.elapsed();
    });
    bool opened = false;
    clock.start();
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would be gone with the temporary lambda after this statement, before the coroutine
    // ends.
    auto run = [](pages::ImageWorkbenchPage* p, QString f, bool* done) -> QCoro::Task<void> {
        auto opening = p->openPdf(f);
        co_await std::move(opening);
        *done = true;
    }(&page, pdf, &opened);
    while (!opened)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    all = clock.elapsed();
    // An empty list does not count as done, though the loop over it finds nothing unfinished.
    auto done = [&] {
        for (const auto& item : state.items())
            if (!item.currentResult) return false;
        return !state.isEmpty();
    };
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    dithered = clock.elapsed();

    QElapsedTimer peer;
    // Started before the process, so the figure includes its launch and the writing of the PNG
    // files.
    peer.start();
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    // -scale-to sets the longer side to 2000 pixels and overrides -r, so an A4 page comes out
    // about 1414 x 2000.
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-scale-to"),
             QStringLiteral("2000"), QStringLiteral("-png"), pdf,
             dir.filePath(QStringLiteral("peer"))});
    p.waitForFinished(600000);
    const qint64 pdftoppm = peer.elapsed();

    std::printf("pages in file          %d (workbench keeps %lld)\n", pages,
                static_cast<long long>(state.items().size()));
    std::printf("first page shown       %lld ms\n", static_cast<long long>(first));
    std::printf("all pages in           %lld ms\n", static_cast<long long>(all));
    std::printf("all dithered           %lld ms\n", static_cast<long long>(dithered));
    std::printf("peak RSS               %.0f MB\n", peakRssMb());
    std::printf("pdftoppm, all pages    %lld ms (exit %d)\n", static_cast<long long>(pdftoppm),
                p.exitCode());
    return 0;
}
