// The spreadsheet reader process. Reads one request from its channel (a file's path, or its
// bytes), reads the file through the parse pipeline and answers with the sheets, or with why
// they were not read, then ends. It limits its own address space first, so that a file whose
// shape costs memory without end ends this process and not the program. With --progress it
// counts what it has read, inflated, made and sent into the memory the program shares on
// child::kSharedFd; the program stops it when its processor time outruns that progress, or
// when the user cancels. It ends with the program.
//
//   quillmark_sheet_reader --memory-mb <n> [--cpu-seconds <n>] [--cap-mb <n>] [--progress]
//                          [--parent <pid>]
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/process/child_side.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/process/sheet_import_protocol.h"
#include "spreadsheet/readers/process/sheet_transfer.h"

int main(int argc, char** argv) {
    long memoryMb = 0, cpuSeconds = 0, capMb = 0, parent = 0;
    bool progress = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--progress") == 0) progress = true;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-mb") == 0) memoryMb = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpu-seconds") == 0) cpuSeconds = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cap-mb") == 0) capMb = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--parent") == 0) parent = std::atol(argv[i + 1]);
    }
    if (memoryMb <= 0 || cpuSeconds < 0) {
        std::fprintf(stderr, "usage: %s --memory-mb <n> [--progress] (started by the program)\n",
                     argv[0]);
        return 2;
    }
    const int fd = qm::child::kChannelFd;
    qm::child::endWithParent(pid_t(parent), fd);
    // Every thread's own malloc arena reserves address space the limit counts: two suffice
    // for the readers' few helpers.
    mallopt(M_ARENA_MAX, 2);
    qm::child::applyLimits(memoryMb, cpuSeconds);
    if (capMb > 0) qm::sheets::ParseBudget::setDefaultCap(std::int64_t(capMb) << 20);
    if (progress) {
        void* page = ::mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
                            MAP_SHARED, qm::child::kSharedFd, 0);
        if (page == MAP_FAILED) return 3;
        ::close(qm::child::kSharedFd);
        qm::sheets::ReadProgress::shareInto(static_cast<std::atomic<std::int64_t>*>(page));
    }
    // The sheets' text is built where the answer holds it.
    qm::sheets::buildAnswerInPlace();
    QCoreApplication app(argc, argv);
    const auto source = qm::sheets::import_protocol::readRequest(fd, qm::child::readExactly);
    if (!source) return 3;
    if (const auto* bytes = std::get_if<qm::sheets::ExcelBytesSource>(&*source))
        qm::sheets::ReadProgress::add(bytes->bytes.size());
    const qm::sheets::TransferSink sink = [fd](const void* bytes, std::size_t n, int pass) {
        qm::sheets::ReadProgress::add(std::int64_t(n));
        return qm::child::sendWithDescriptor(fd, bytes, n, pass);
    };
    try {
        // Each block is let go of as it is laid out for the program.
        qm::sheets::writeSheets(sink, qm::sheets::parseSource(*source));
    } catch (const std::bad_alloc&) {
        std::_Exit(qm::child::kExitOutOfMemory);
    } catch (...) {
        qm::sheets::writeFailure(sink, std::current_exception());
    }
    // The sheets are not taken apart: the process ends as soon as they have gone.
    std::_Exit(0);
}
