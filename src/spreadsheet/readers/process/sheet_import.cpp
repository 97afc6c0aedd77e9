#include "spreadsheet/readers/process/sheet_import.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <climits>

#include "foundation/process/child_side.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/process/sheet_import_protocol.h"
#include "spreadsheet/readers/process/sheet_transfer.h"

namespace qm::sheets {

namespace {

using Got = ChildProcess::Got;
using Reason = ExcelParseException::Reason;

ExcelParseException limitMet(const ChildEnd& end, int memoryMb) {
    const QString note = QStringLiteral("the spreadsheet reader stopped: ") + end.text(memoryMb);
    switch (end.why) {
        case ChildEnd::Why::outOfMemory:
            return ExcelParseException(note, Reason::memoryLimit, std::int64_t(memoryMb) << 20);
        default:
            return ExcelParseException(note, Reason::readerStopped);
    }
}

// The page the reader counts its progress and the values it yielded into, shared with this
// process. Sealed against
// shrinking and growing before the reader has it, so a reader cannot take it from under this
// process's mapping; what it holds is the reader's word, and is read as such.
class ProgressPage {
public:
    ProgressPage() {
        fd_ = ::memfd_create("quillmark-read-progress", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd_ < 0 || ::ftruncate(fd_, kSize) != 0 ||
            ::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
            return;
        void* at = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (at == MAP_FAILED) return;
        // The progress, then the values yielded.
        counter_ = static_cast<std::atomic<std::int64_t>*>(at);
        for (int i = 0; i < 2; ++i) new (&counter_[i]) std::atomic<std::int64_t>(0);
    }
    ~ProgressPage() {
        if (counter_) ::munmap(counter_, kSize);
        if (fd_ >= 0) ::close(fd_);
    }
    ProgressPage(const ProgressPage&) = delete;
    ProgressPage& operator=(const ProgressPage&) = delete;

    bool ready() const { return counter_ != nullptr; }
    int fd() const { return fd_; }
    // Below zero is none; the budget takes only what grows.
    std::int64_t now() const { return take(0); }
    std::int64_t values() const { return take(1); }

private:
    std::int64_t take(int i) const {
        return counter_ ? std::max<std::int64_t>(0, counter_[i].load(std::memory_order_relaxed))
                        : 0;
    }
    static constexpr std::size_t kSize = 4096;
    int fd_ = -1;
    std::atomic<std::int64_t>* counter_ = nullptr;
};

const char* verdictText(ReadBudget::Verdict v) {
    switch (v) {
        case ReadBudget::Verdict::stalled:
            return "it made almost no progress for %1 s of processor time";
        case ReadBudget::Verdict::tooSlow:
            return "its processor time passed %1 s, the most a file of this size and yield may "
                   "take";
        case ReadBudget::Verdict::stuck:
            return "it made no progress at all for %1 s";
        case ReadBudget::Verdict::goOn:
            break;
    }
    return "";
}

// The memory the system says the machine has, or its control group may use when less.
std::int64_t machineMemoryMb() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    std::int64_t mb = pages > 0 && page > 0 ? std::int64_t(pages) * page >> 20 : 4096;
    QFile own(QStringLiteral("/proc/self/cgroup"));
    const QByteArray groups = own.open(QIODevice::ReadOnly) ? own.readAll() : QByteArray();
    if (const auto bytes = detail::groupMemoryLimit(groups, QStringLiteral("/sys/fs/cgroup")))
        mb = std::min(mb, *bytes >> 20);
    return mb;
}

}  // namespace

int readerMemoryMb() {
    return int(std::clamp<std::int64_t>(machineMemoryMb() / 2, 512, 1536));
}

std::int64_t readersMemoryMb() {
    return std::max<std::int64_t>(readerMemoryMb(), machineMemoryMb() * 3 / 5);
}

std::optional<std::int64_t> detail::groupMemoryLimit(const QByteArray& procSelfCgroup,
                                                     const QString& root) {
    std::optional<std::int64_t> least;
    const auto take = [&](const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return;
        bool ok = false;
        const std::int64_t bytes = f.readAll().trimmed().toLongLong(&ok);  // "max": none
        if (ok && bytes > 0) least = std::min(least.value_or(bytes), bytes);
    };
    // The group and every group above it, up to the root of the mount: each one's limit holds.
    const auto walk = [&](const QString& mount, QString path, const QString& file) {
        for (;;) {
            take(mount + path + u'/' + file);
            if (path.isEmpty() || path == u"/") break;
            path.truncate(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
        }
    };
    for (const QByteArray& line : procSelfCgroup.split('\n')) {
        // id:controllers:path
        const qsizetype a = line.indexOf(':'), b = a < 0 ? -1 : line.indexOf(':', a + 1);
        if (b < 0) continue;
        const QByteArray controllers = line.mid(a + 1, b - a - 1);
        const QString path = QString::fromUtf8(line.mid(b + 1)).trimmed();
        if (path.contains(QStringLiteral("/../")) || path.endsWith(QStringLiteral("/.."))) continue;
        if (line.startsWith("0::")) {
            walk(root, path, QStringLiteral("memory.max"));
            walk(root + QStringLiteral("/unified"), path, QStringLiteral("memory.max"));
        } else if (controllers.split(',').contains("memory")) {
            walk(root + QStringLiteral("/memory"), path, QStringLiteral("memory.limit_in_bytes"));
        }
    }
    return least;
}

QString sheetReaderProgram() {
    return ChildProcess::program(import_protocol::kProgramName);
}

QList<ExcelSheetInfo> importInChild(const ExcelSource& source, const SheetImportLimits& limits,
                                    const ChildCancel* cancel, SheetImportCost* cost) {
    return detail::importWith(sheetReaderProgram(), source, limits, cancel, cost);
}

QList<ExcelSheetInfo> detail::importWith(const QString& program, const ExcelSource& source,
                                         const SheetImportLimits& limits, const ChildCancel* cancel,
                                         SheetImportCost* cost) {
    if (cancel && cancel->cancelled()) throw ExcelImportCancelled();
    // What is refused for its size, or for being no file, is refused here, before a byte goes
    // to the reader.
    checkSource(source);
    // The size the reader's processor time follows.
    const std::int64_t fileBytes = sourceSize(source);
    if (program.isEmpty())
        throw ExcelParseException(QStringLiteral("the spreadsheet reader program %1 is missing")
                                      .arg(QLatin1String(import_protocol::kProgramName)),
                                  Reason::readerStopped);
    const int memoryMb = limits.memoryMb > 0 ? limits.memoryMb : readerMemoryMb();
    // The readers' cap there is this process's unless the limits set one, and leaves the
    // reader a third of its memory beside what the readers hold.
    const std::int64_t capMb =
        limits.parseCapMb > 0
            ? limits.parseCapMb
            : std::min<std::int64_t>(ParseBudget::defaultCap() >> 20, memoryMb * 2 / 3);
    ProgressPage progress;
    if (!progress.ready())
        throw ExcelParseException(QStringLiteral("no memory to share with the spreadsheet reader"),
                                  Reason::readerStopped);
    ChildProcess child;
    try {
        child.start(
            program,
            {QByteArray("--memory-mb"), QByteArray::number(memoryMb), QByteArray("--cap-mb"),
             QByteArray::number(capMb), QByteArray("--progress"), QByteArray("--cpu-base-ms"),
             QByteArray::number(limits.budget.graceCpuMs), QByteArray("--cpu-ms-per-mib"),
             QByteArray::number(limits.budget.cpuMsPerMib), QByteArray("--cpu-ns-per-value"),
             QByteArray::number(limits.budget.cpuNsPerValue), QByteArray("--parent"),
             QByteArray::number(qint64(::getpid()))},
            progress.fd());
    } catch (const std::runtime_error& e) {
        throw ExcelParseException(QString::fromUtf8(e.what()), Reason::readerStopped);
    }
    QElapsedTimer clock;
    clock.start();
    // The reader goes on within the processor time its file's size and the values it yields
    // allow, while it advances; no more values earn time than its cap can hold.
    const std::int64_t valuesHeld = mostValues(capMb << 20);
    ReadBudget budget(limits.budget, fileBytes, valuesHeld);
    ReadBudget::Verdict verdict = ReadBudget::Verdict::goOn;
    std::int64_t cpuMs = 0, lastProgress = 0, quietFromMs = 0, longestQuietMs = 0;
    child.setWatch([&] {
        cpuMs = std::max(cpuMs, child.cpuMsNow());
        verdict = budget.look(clock.elapsed(), cpuMs, progress.now(), progress.values());
        if (budget.progress() > lastProgress) {
            lastProgress = budget.progress();
            quietFromMs = cpuMs;
        }
        longestQuietMs = std::max(longestQuietMs, cpuMs - quietFromMs);
        return verdict == ReadBudget::Verdict::goOn;
    });
    const long cpuLimitSeconds = readerCpuLimitSeconds(limits.budget, fileBytes, valuesHeld);
    const auto late = [&] {
        child.stop();
        if (verdict == ReadBudget::Verdict::tooSlow)
            return ExcelParseException(
                QStringLiteral("the spreadsheet reader was stopped: ") +
                    QString::fromLatin1(verdictText(verdict)).arg(budget.allowanceMs() / 1000),
                Reason::tooSlow, std::max<std::int64_t>(1, cpuMs / 1000));
        // Not advancing: the user is told how long they waited, the log what it was.
        const std::int64_t seconds = verdict == ReadBudget::Verdict::stuck
                                         ? limits.budget.stuckWallMs / 1000
                                         : limits.budget.stallCpuMs / 1000;
        return ExcelParseException(QStringLiteral("the spreadsheet reader was stopped: ") +
                                       QString::fromLatin1(verdictText(verdict)).arg(seconds),
                                   Reason::timeLimit,
                                   std::max<std::int64_t>(1, clock.elapsed() / 1000));
    };
    const auto check = [&](Got got) {
        switch (got) {
            case Got::all:
                return;
            case Got::late:
                throw late();
            case Got::cancelled:
                child.stop();
                throw ExcelImportCancelled();
            case Got::closed: {
                const ChildEnd end = child.reap(int(cpuLimitSeconds));
                // Its own limit on processor time came before the program looked.
                if (end.why == ChildEnd::Why::outOfTime)
                    throw ExcelParseException(
                        QStringLiteral("the spreadsheet reader stopped: ") + end.text(memoryMb),
                        Reason::tooSlow,
                        std::max<std::int64_t>(1, std::max(cpuMs, child.usage().cpuMs) / 1000));
                throw limitMet(end, memoryMb);
            }
        }
    };
    const auto report = [&] {
        if (cost)
            *cost = {child.usage().peakKb, std::max(cpuMs, child.usage().cpuMs),
                     std::max(budget.progress(), progress.now()), longestQuietMs,
                     std::max(budget.values(), progress.values())};
    };
    try {
        const auto* bytes = std::get_if<ExcelBytesSource>(&source);
        const QByteArray head = import_protocol::requestHead(source);
        check(child.send(head.constData(), std::size_t(head.size()), clock, INT_MAX, cancel));
        if (bytes)
            check(child.send(bytes->bytes.constData(), std::size_t(bytes->bytes.size()), clock,
                             INT_MAX, cancel));
        QList<ExcelSheetInfo> sheets;
        // The answer is the reader's: no larger than its memory, and its decoding, linear in
        // what was checked, still stops at the cancel.
        TransferLimits answer;
        answer.maxBytes = std::int64_t(memoryMb) << 20;
        answer.maxShared = capMb << 20;
        answer.check = [&] {
            if (cancel && cancel->cancelled()) check(Got::cancelled);
        };
        try {
            sheets = readSheets(
                [&](void* into, std::size_t n, int* passed) {
                    check(child.read(into, n, clock, INT_MAX, cancel, passed));
                },
                answer);
        } catch (const TransferDamaged& e) {
            throw ExcelParseException(
                QStringLiteral("the spreadsheet reader gave a damaged answer: %1").arg(e.what()),
                Reason::readerStopped);
        }
        child.finish();
        report();
        return sheets;
    } catch (...) {
        // An answer that said why the file was not read leaves the reader ending by itself.
        child.finish();
        report();
        throw;
    }
}

}  // namespace qm::sheets
