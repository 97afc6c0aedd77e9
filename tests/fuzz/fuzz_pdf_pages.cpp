// PDF files the user opens in the print workbench: opened, counted and the first page
// rendered at print size, as the workbench does, in the engine process. An encrypted file is
// refused without asking. Each engine call gets a few seconds, well within the fuzzer's time
// limit per input: a file that hangs the engine fails its call and the process is replaced.
// The page-tree check the engine runs first is also run here, where the fuzzer sees its
// coverage and its memory (scripts/fuzz gives this target 1 GB).
#include <qcoro/qcorotask.h>

#include <QTemporaryFile>

#include "fuzz/fuzz_support.h"
#include "ribbonjet/dithers/pdf/pdf_page_tree_scan.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"

namespace {

QCoro::Task<int> renderFirstPage(QString path) {
    rj::dithers::PdfUtils pdf(path, {}, rj::dithers::PdfEngineLimits{.callMs = 3000});
    try {
        auto counting = pdf.pageCount();
        const int count = co_await std::move(counting);
        if (count > 0) {
            auto rendering = pdf.getPdfPage(0);
            (void)co_await std::move(rendering);
        }
    } catch (const rj::dithers::PdfError&) {
    }
    co_return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::fuzz::ensureApplication();
    (void)rj::dithers::PdfPageTreeScan::hasCycle(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    QTemporaryFile file;
    if (!file.open()) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    return QCoro::waitFor(renderFirstPage(file.fileName()));
}
