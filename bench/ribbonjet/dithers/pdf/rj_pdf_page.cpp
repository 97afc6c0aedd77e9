// rj_pdf_page IN.pdf PAGE OUT.png: page PAGE (from 1) of IN rendered as the workbench renders
// it, written as PNG. rj_pdf_page --sample busy|sheet OUT.pdf writes a sample page.

#include <qcoro/qcorotask.h>

#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <exception>

#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "sample_pdf.h"
#include "support/program_setup.h"

namespace {

// Strings and page number are taken by value, so the coroutine frame owns them while it is
// suspended. Failures end here as a message on stderr and result 1, which main returns as the exit
// code.
QCoro::Task<int> render(QString in, int page, QString out) {
    try {
        rj::dithers::PdfUtils pdf(in, {});
        // PAGE counts from 1 but the renderer from 0, so PAGE 1 asks for index 0.
        auto rendering = pdf.getPdfPage(page - 1);
        const rj::dithers::RjPdfPage result = co_await std::move(rendering);
        QFile file(out);
        // A write that fails gives -1 and a short one a smaller count; both differ from the
        // picture's size and are reported.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(result.image.fileBytes) != result.image.fileBytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            co_return 1;
        }
        co_return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        co_return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Tested before the count check below because both forms have four arguments, program name
    // included. Any word other than "sheet" gives the busy page.
    if (args.size() == 4 && args[1] == QLatin1String("--sample")) {
        return rj::dithers::bench::writeSample(args[3], args[2] == QLatin1String("sheet")) ? 0 : 1;
    }
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: rj_pdf_page IN.pdf PAGE OUT.png | --sample busy|sheet OUT.pdf\n");
        // 2 marks wrong usage, apart from the 1 of a failed run.
        return 2;
    }
    return QCoro::waitFor(render(args[1], args[2].toInt(), args[3]));
}
