#pragma once
// A spreadsheet read in the reader process (quillmark_sheet_reader, beside the program):
// whatever a file's shape, what reading it costs in memory is bounded by the limit the system
// enforces on that process, and its processor time by the file's size and the values it
// yields (read_budget.h), within which it goes on while it advances; the program's own memory and
// responsiveness are untouched. The sheets come back as their arrays (sheet_transfer.h), not as
// text.

#include <QList>
#include <optional>

#include "foundation/process/child_process.h"
#include "spreadsheet/readers/excel_source.h"
#include "spreadsheet/readers/process/read_budget.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

struct SheetImportLimits {
    int memoryMb = 0;        // the reader's address space; 0: readerMemoryMb()
    int parseCapMb = 0;      // the readers' own memory cap there; 0: this process's
    ReadBudgetRules budget;  // how long it may go on, from its file, its yield and progress
};

// The address space one reader takes: what the readers' cap of 1 GiB needs, less on a machine
// with less memory than twice that.
int readerMemoryMb();
// The memory the machine has for all readers at once: three fifths of its own (or of the
// memory its control group may use), at least one reader's.
std::int64_t readersMemoryMb();

// What the reader process cost: its peak resident memory and its processor time, the progress
// it reported, the most processor time it spent without reporting any, and the values it said
// it yielded.
struct SheetImportCost {
    std::int64_t peakKb = 0;
    std::int64_t cpuMs = 0;
    std::int64_t progress = 0;
    std::int64_t longestQuietCpuMs = 0;
    std::int64_t values = 0;
};

// The reader program beside the running program (ChildProcess::program).
QString sheetReaderProgram();

// The sheets as parseSource reads them, read in a reader process of their own. Fails as
// parseSource does (SourceReadError at once, before any reader starts, for a path that names no
// file); with ExcelParseException memoryLimit, tooSlow (it took the processor time its file's
// size and the values it yielded allow: `limit` holds the processor seconds it had used), timeLimit
// (it stopped advancing: `limit` holds the wall seconds the read had taken) or readerStopped when
// the reader met a limit or stopped (it is then gone); ExcelImportCancelled as soon as `cancel` is
// set (the reader is stopped at once). Blocking: run on a worker.
QList<ExcelSheetInfo> importInChild(const ExcelSource& source, const SheetImportLimits& limits,
                                    const ChildCancel* cancel = nullptr,
                                    SheetImportCost* cost = nullptr);

namespace detail {
// The least memory limit of this process's control groups, each group and those above it, as
// `procSelfCgroup` (/proc/self/cgroup) places it under `root` (/sys/fs/cgroup): cgroup v2's
// memory.max, also where v2 is mounted beside v1 (root/unified), and v1's
// memory/…/memory.limit_in_bytes. None when no group sets one.
std::optional<std::int64_t> groupMemoryLimit(const QByteArray& procSelfCgroup, const QString& root);
// importInChild with another program in the reader's place: a test's stand-in that gives the
// answers a reader taken over by a file could give. The program's road never calls it.
QList<ExcelSheetInfo> importWith(const QString& program, const ExcelSource& source,
                                 const SheetImportLimits& limits, const ChildCancel* cancel,
                                 SheetImportCost* cost);
}  // namespace detail

}  // namespace qm::sheets
