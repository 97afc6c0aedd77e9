// The spreadsheet reader process. Reads one request from its channel (a file's path, or its
// bytes), reads the file through the parse pipeline and answers with the sheets, or with why
// they were not read, then ends. It limits its own address space first, so that a file whose
// shape costs memory without end ends this process and not the program. With --progress it
// counts what it has read of the file, and made of it, into the memory the program shares on
// child::kSharedFd; the program stops it when it stops advancing, or when the user cancels.
// Its processor time is bounded by the size of the file it reads and the values it yields
// (read_budget.h): with --cpu-base-ms, --cpu-ms-per-mib and --cpu-ns-per-value it limits its
// own once it knows that size, a little past where the program stops it with the most values
// its cap holds, so it ends even should the program not look. It ends with the program.
//
//   quillmark_sheet_reader --memory-mb <n> [--cpu-seconds <n>] [--cpu-base-ms <n>
//                          --cpu-ms-per-mib <n> [--cpu-ns-per-value <n>]] [--cap-mb <n>]
//                          [--progress] [--parent <pid>]
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/process/child_side.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/process/read_budget.h"
#include "spreadsheet/readers/process/sheet_import_protocol.h"
#include "spreadsheet/readers/process/sheet_transfer.h"

int main(int argc, char** argv) {
    long memoryMb = 0, cpuSeconds = 0, capMb = 0, parent = 0, cpuBaseMs = 0, cpuMsPerMib = 0,
         cpuNsPerValue = 0;
    bool progress = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--progress") == 0) progress = true;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-mb") == 0) memoryMb = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpu-seconds") == 0) cpuSeconds = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cap-mb") == 0) capMb = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--parent") == 0) parent = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpu-base-ms") == 0) cpuBaseMs = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpu-ms-per-mib") == 0) cpuMsPerMib = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--cpu-ns-per-value") == 0) cpuNsPerValue = std::atol(argv[i + 1]);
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
        // The progress, then the values yielded.
        void* page = ::mmap(nullptr, 2 * sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
                            MAP_SHARED, qm::child::kSharedFd, 0);
        if (page == MAP_FAILED) return 3;
        ::close(qm::child::kSharedFd);
        qm::sheets::ReadProgress::shareInto(static_cast<std::atomic<std::int64_t>*>(page));
    }
    // The sheets' text is built where the answer holds it.
    qm::sheets::buildAnswerInPlace();
    QCoreApplication app(argc, argv);
    // A file's bytes sent by the program are read as they arrive, a piece at a time.
    const auto source =
        qm::sheets::import_protocol::readRequest(fd, [](int from, void* into, std::size_t n) {
            auto* at = static_cast<char*>(into);
            constexpr std::size_t kPiece = std::size_t(1) << 20;
            while (n > 0) {
                const std::size_t piece = std::min(n, kPiece);
                if (!qm::child::readExactly(from, at, piece)) return false;
                qm::sheets::ReadProgress::read(std::int64_t(piece));
                at += piece;
                n -= piece;
            }
            return true;
        });
    if (!source) return 3;
    if (cpuBaseMs > 0 && cpuMsPerMib >= 0) {
        qm::sheets::ReadBudgetRules rules;
        rules.graceCpuMs = cpuBaseMs;
        rules.cpuMsPerMib = cpuMsPerMib;
        rules.cpuNsPerValue = std::max(0L, cpuNsPerValue);
        qm::child::applyLimits(0,
                               qm::sheets::readerCpuLimitSeconds(
                                   rules, qm::sheets::sourceSize(*source),
                                   qm::sheets::mostValues(qm::sheets::ParseBudget::defaultCap())));
    }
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
