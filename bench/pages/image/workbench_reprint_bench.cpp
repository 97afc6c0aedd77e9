// Workbench PDF pages drawn again at a printer's own dots, as the IPP road asks when the printer
// lists none of the model's resolutions: a 21-up sheet of bar codes cut into its labels on
// 50 x 30 mm paper, and a whole 50 x 30 mm page of bars. Prints the time a label takes at 200,
// 300 and 600 dpi and at 8 and 12 dots a millimetre with plain pages (no white border cut, no
// turn); then a 20-label job of the sheet with the workbench's default settings on each road
// (the byte languages at the model's dots, IPP at the printer's dpi), Print to every page
// drawn; pdftoppm's time for the sheet at 600 dpi; and the peak resident memory of the program
// and of the PDF engine processes.
// Usage: workbench_reprint_bench [rounds]   (QT_QPA_PLATFORM=offscreen)

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/settings/storage_service.h"
#include "pages/image/image_workbench_page.h"
#include "pages/image/workbench_print_item.h"
#include "support/program_setup.h"

using namespace qm;

namespace {

// Bars of one to four 0.3 mm modules with spaces as wide, in a fixed pseudo-random order.
void bars(QPainter& p, QRectF mm) {
    unsigned seed = 7;
    double x = mm.x();
    while (x < mm.right() - 1.2) {
        seed = seed * 1103515245 + 12345;
        const double w = 0.3 * (1 + (seed >> 16) % 4);
        p.fillRect(QRectF(x * 10, mm.y() * 10, w * 10, mm.height() * 10), Qt::black);
        x += 2 * w;
    }
}

bool writePdf(const QString& path, QPageSize size, const std::function<void(QPainter&)>& draw) {
    QPdfWriter writer(path);
    writer.setResolution(254);  // tenths of a millimetre
    writer.setPageSize(size);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&writer)) return false;
    draw(p);
    return p.end();
}

double peakRssMb(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss / 1024.0;
}

// The median of pdftoppm's times drawing the page at 600 dpi in grey, or -1 without it.
double pdftoppmMs(const QString& file, int rounds) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (program.isEmpty()) return -1;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        p.start(program, {QStringLiteral("-r"), QStringLiteral("600"), QStringLiteral("-gray"),
                          file, file + QStringLiteral("-poppler")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
        times.push_back(double(clock.elapsed()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class T>
T await(QCoro::Task<T> task) {
    std::optional<T> out;
    auto run = [](QCoro::Task<T> t, std::optional<T>* to) -> QCoro::Task<void> {
        *to = co_await std::move(t);
    }(std::move(task), &out);
    while (!out)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return *out;
}

// The file opened on the workbench on 50 x 30 mm paper, every page dithered; its print items.
QList<std::shared_ptr<pages::WorkbenchPrintItem>> open(pages::ImageWorkbenchPage& page,
                                                       const QString& file) {
    pages::ImageState& state = page.state();
    state.applyPaperSize(QSizeF(50, 30));
    await([](pages::ImageWorkbenchPage* p, QString f) -> QCoro::Task<bool> {
        auto dropping = p->dropFiles({f});
        co_await std::move(dropping);
        co_return true;
    }(&page, file));
    auto done = [&] {
        if (state.isLoading()) return false;
        for (const auto& item : state.items())
            if (!item.currentResult) return false;
        return !state.isEmpty();
    };
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return pages::workbenchPrintItems(state);
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    std::printf("memory: %s\n", memory);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath(QStringLiteral("settings.json")));
    const QString sheet = dir.filePath(QStringLiteral("21-up labels 63.5 x 38.1 mm on A4.pdf"));
    const QString label = dir.filePath(QStringLiteral("label.pdf"));
    const bool written =
        writePdf(sheet, QPageSize(QPageSize::A4),
                 [](QPainter& p) {
                     for (int c = 0; c < 3; ++c)
                         for (int r = 0; r < 7; ++r)
                             bars(p, QRectF(7.25 + c * 66.0 + 6, 15.15 + r * 38.1 + 8, 51.5, 18));
                 }) &&
        writePdf(label, QPageSize(QSizeF(50, 30), QPageSize::Millimeter),
                 [](QPainter& p) { bars(p, QRectF(3, 4, 44, 22)); });
    if (!written) {
        std::fprintf(stderr, "cannot write the sample PDFs\n");
        return 1;
    }
    // A 20-label job of the sheet with the workbench's default settings, Print to every page
    // drawn, on each road; first, while the settings are the ones never changed.
    const struct {
        const char* name;
        double dotsPerMm;
        bool byteLanguage;
    } roads[] = {
        {"TSPL 8/mm", 8, true},
        {"TSPL 12/mm", 12, true},
        {"IPP 203 dpi", 203 / 25.4, false},
        {"IPP 300 dpi", 300 / 25.4, false},
        {"IPP 600 dpi", 600 / 25.4, false},
    };
    {
        pages::ImageWorkbenchPage page(pages::ImageFromType::pdf);
        page.state().close();
        if (open(page, sheet).size() < 20) {
            std::fprintf(stderr, "the workbench cut fewer than 20 labels\n");
            return 1;
        }
        for (const auto& r : roads) {
            std::vector<double> times;
            int drawn = 0;
            for (int round = 0; round < rounds; ++round) {
                const auto items = pages::workbenchPrintItems(page.state()).mid(0, 20);
                QElapsedTimer clock;
                clock.start();
                for (const auto& item : items) {
                    if (r.byteLanguage) {
                        item->setDpi(int(r.dotsPerMm));
                        if (!await(item->ditherResultAsync()).mat().empty()) ++drawn;
                    } else if (await(item->ditherResultAtAsync(r.dotsPerMm))) {
                        ++drawn;
                    }
                }
                times.push_back(double(clock.elapsed()));
            }
            std::sort(times.begin(), times.end());
            std::printf("20-label job %-12s %8.0f ms (median, %d drawn)\n", r.name,
                        times[times.size() / 2], drawn);
        }
        page.state().close();
    }
    // Plain pages: no white border found and cut, no turn.
    pages::PdfStorage::setAiBorder(false);
    pages::PdfStorage::setRotateOptions(std::nullopt);
    const struct {
        const char* name;
        double dotsPerMm;
    } resolutions[] = {
        {"200 dpi", 200 / 25.4}, {"8/mm", 8}, {"300 dpi", 300 / 25.4}, {"12/mm", 12},
        {"600 dpi", 600 / 25.4},
    };
    for (const auto& [name, file] :
         {std::pair{"cut label", sheet}, std::pair{"whole page", label}}) {
        pages::ImageWorkbenchPage page(pages::ImageFromType::pdf);
        page.state().close();
        if (open(page, file).isEmpty()) {
            std::fprintf(stderr, "the workbench kept no page of %s\n", name);
            return 1;
        }
        for (const auto& r : resolutions) {
            QElapsedTimer clock;
            clock.start();
            int drawn = 0;
            for (int round = 0; round < rounds; ++round) {
                // Fresh items each round: an item keeps what it last drew.
                for (const auto& item : pages::workbenchPrintItems(page.state())) {
                    if (await(item->ditherResultAtAsync(r.dotsPerMm))) ++drawn;
                }
            }
            std::printf("%-10s %-8s %7.1f ms a label (%d drawn)\n", name, r.name,
                        double(clock.elapsed()) / std::max(1, drawn), drawn);
        }
        page.state().close();
    }
    std::printf("pdftoppm 600 dpi grey: A4 sheet %.0f ms, whole page %.0f ms (median)\n",
                pdftoppmMs(sheet, rounds), pdftoppmMs(label, rounds));
    std::printf("peak RSS program %.0f MB, PDF engine %.0f MB\n", peakRssMb(),
                peakRssMb(RUSAGE_CHILDREN));
    return 0;
}
