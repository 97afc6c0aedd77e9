// The print preview of a label bound to spreadsheet rows, one print item a row as the editor
// hands them over. Two measures:
//  --state [rows] [copies]: the count typed digit by digit up to `copies` (9, 99, 999), then
//    page flips; the milliseconds each event takes on the window's thread until its state is
//    out, and the resident memory after it (and the peak while it ran). Default 10,000 rows,
//    999 copies.
//  --view [rows]: the rows viewed one after another, each page drawn as the preview draws it
//    (the program's page renderer, the row's own texts and code); the resident memory after
//    10, 50, 200, 500, 1,000 and 2,000 rows. Default 2,000 rows.
// Runs as the program does (its memory settings; "--default-allocator" for the C library's).
// Usage: preview_bench [--default-allocator] --state|--view [rows] [copies]

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

#include "element_model/fonts/font_registry.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/print_preview_bloc.h"
#include "support/bench_support.h"
#include "support/program_setup.h"

using namespace qm;
using namespace qm::print;
using namespace qm::model;

namespace {

DrawAttributeItem textAt(int i, double y, const QString& content) {
    DrawAttributeItem e;
    e.id = QStringLiteral("t%1").arg(i);
    e.editType = EditType::text;
    e.color = Color::black();
    e.origin = QPointF(8, y);
    e.size = QSizeF(84, 7);
    KELTextItem t;
    t.textStyle = TextStyle::defaultStyle();
    t.textStyle.fontFamily = QStringLiteral("BenchSans");
    t.textStyle.fontSize = 4;
    t.sizeCalcMode = TextCalcMode::scaled;
    t.content = content;
    e.textItem = t;
    return e;
}

// A row's label of 100 x 150 mm: five lines of its texts and its QR code.
DrawList rowLabel(int row) {
    DrawList list;
    for (int i = 0; i < 5; ++i) {
        list.append(textAt(i, 8 + i * 9,
                           QStringLiteral("Row %1, field %2: Quillmark Street %3")
                               .arg(row)
                               .arg(i)
                               .arg(row * 7 % 1000)));
    }
    DrawAttributeItem qr = textAt(9, 70, QStringLiteral("https://ex.org/p/%1").arg(row));
    qr.editType = EditType::twoCode;
    qr.size = QSizeF(40, 40);
    qr.codeItem = KELCodeItem{};
    qr.codeItem->barCodeType = CodeEncodingType::qrCode;
    list.append(qr);
    return list;
}

ItemList boundRows(int rows) {
    const LabelPageRenderer base = canvasPageRenderer();
    // The page's elements are made from its row when the preview asks for its picture.
    const LabelPageRenderer rowPage = [base](LabelPageRequest r) -> QCoro::Task<QImage> {
        r.drawList = std::make_shared<const DrawList>(rowLabel(r.page));
        auto rendering = base(std::move(r));
        co_return co_await std::move(rendering);
    };
    const auto shared = std::make_shared<const DrawList>(rowLabel(0));
    ItemList items;
    items.reserve(std::size_t(rows));
    for (int i = 0; i < rows; ++i) {
        auto item = std::make_shared<IpLabelItem>(
            shared, CanvasGeometry::rectangle(QSizeF(100, 150)), rowPage);
        item->setPage(i);
        items.push_back(std::move(item));
    }
    return items;
}

void drain() {
    auto* events = QAbstractEventDispatcher::instance();
    while (events->processEvents(QEventLoop::AllEvents)) {
    }
}

long statesSeen = 0;

// The bloc as the dialog opens it: its first state, then the printer's dots.
std::unique_ptr<PrintPreviewBloc> open(ItemList items) {
    auto bloc = std::make_unique<PrintPreviewBloc>(std::move(items), PrintPreviewDeps{});
    // The dialog reads each state as it comes.
    QObject::connect(bloc.get(), &PrintPreviewBloc::stateChanged, [](const PrintPreviewState& s) {
        statesSeen += s.currentPreviewItem() ? 1 : 0;
    });
    bloc->add(PrintPreviewInitialEvent{});
    bloc->add(PrintPreviewEventConnectedPrinterChanged{8});
    drain();
    return bloc;
}

template <class Event>
void timed(PrintPreviewBloc& bloc, const char* what, Event event) {
    bench::resetPeak();
    QElapsedTimer t;
    t.start();
    bloc.add(std::move(event));
    drain();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%-28s %9.2f ms   resident %7.1f MB (peak %7.1f MB)\n", what, ms,
                bench::residentMb(), bench::statusMb("VmHWM:"));
}

int stateBench(int rows, int copies) {
    std::printf("state: %d rows, count typed up to %d\n", rows, copies);
    const double before = bench::residentMb();
    auto bloc = open(boundRows(rows));
    std::printf("opened: resident %.1f MB (%.1f MB before the items)\n", bench::residentMb(),
                before);
    int typed = 0;
    for (const char digit : std::to_string(copies)) {
        typed = typed * 10 + (digit - '0');
        if (typed == 0) continue;
        timed(*bloc, ("count typed: " + std::to_string(typed)).c_str(),
              PrintPreviewPrintCountChanged{typed});
    }
    timed(*bloc, "collate off", PrintPreviewEventUpdatePrintByCollate{false});
    for (const int page : {1, 2, rows / 2, rows - 1}) {
        timed(*bloc, ("page flip to " + std::to_string(page + 1)).c_str(),
              PrintPreviewEventUpdateCurrentPreviewIndex{page});
    }
    std::printf("%ld states with a page seen\n", statesSeen);
    return bloc->state().printCount == copies ? 0 : 1;
}

bool awaitDrawn(const std::shared_ptr<IpBaseItem>& item) {
    bool done = false;
    bool ok = false;
    auto drawing = [](std::shared_ptr<IpBaseItem> i, bool* d, bool* k) -> QCoro::Task<void> {
        try {
            auto dithering = i->ditherResultAsync();
            const rj::dithers::ImageAfterDither image = co_await std::move(dithering);
            *k = image.width() > 0;
        } catch (...) {
        }
        *d = true;
    }(item, &done, &ok);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return ok;
}

int viewBench(int rows) {
    std::printf("view: %d bound rows of 100 x 150 mm at 8 dots/mm, each drawn as shown\n", rows);
    auto bloc = open(boundRows(rows));
    bench::resetPeak();
    std::printf("opened: resident %.1f MB\n", bench::residentMb());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rows; ++i) {
        bloc->add(PrintPreviewEventUpdateCurrentPreviewIndex{i});
        drain();
        const auto item = bloc->state().currentPreviewItem();
        if (!item || item->pageOrZero() != i || !awaitDrawn(item)) {
            std::fprintf(stderr, "row %d not drawn\n", i + 1);
            return 1;
        }
        const int viewed = i + 1;
        if (viewed == 10 || viewed == 50 || viewed == 200 || viewed == 500 || viewed == 1000 ||
            viewed == 2000 || viewed == rows) {
            malloc_trim(0);
            std::printf("after %5d rows viewed: resident %7.1f MB, peak %7.1f MB, %.1f ms a row\n",
                        viewed, bench::residentMb(), bench::statusMb("VmHWM:"),
                        double(t.nsecsElapsed()) / 1e6 / viewed);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* memory = qm::bench::setUpAsProgram(argc, argv);
    const bool view = bench::detail::takeFlag(argc, argv, "--view");
    bench::detail::takeFlag(argc, argv, "--state");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font.open(QIODevice::ReadOnly))
        FontRegistry::registerFont(QStringLiteral("BenchSans"), font.readAll());
    std::printf("memory: %s\n", memory);
    if (view) return viewBench(argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000);
    return stateBench(argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000,
                      argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 999) : 999);
}
