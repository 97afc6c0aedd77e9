#pragma once
// A spreadsheet read in the reader process (quillmark_sheet_reader, beside the program):
// whatever a file's shape, what reading it costs in memory and time is bounded by the limits
// the system enforces on that process, and the program's own memory and responsiveness are
// untouched. The sheets come back as their arrays (sheet_transfer.h), not as text.

#include <QList>

#include "foundation/process/child_process.h"
#include "spreadsheet/readers/excel_source.h"
#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

struct SheetImportLimits {
    int memoryMb = 1536;   // the reader's address space
    int cpuSeconds = 20;   // its processor time
    int wallSeconds = 60;  // from its start to the last byte of its answer
    int parseCapMb = 0;    // the readers' own memory cap there; 0: this process's
};

// What the reader process cost: its peak resident memory and its processor time.
struct SheetImportCost {
    std::int64_t peakKb = 0;
    std::int64_t cpuMs = 0;
};

// The reader program beside the running program (ChildProcess::program).
QString sheetReaderProgram();

// The sheets as parseSource reads them, read in a reader process of their own. Fails as
// parseSource does; with ExcelParseException memoryLimit, timeLimit or readerStopped when
// the reader met a limit or stopped (it is then gone); ExcelImportCancelled as soon as
// `cancel` is set (the reader is stopped at once). Blocking: run on a worker.
// `cost`, when given, is filled however the reading ended.
QList<ExcelSheetInfo> importInChild(const ExcelSource& source, const SheetImportLimits& limits,
                                    const ChildCancel* cancel = nullptr,
                                    SheetImportCost* cost = nullptr);

}  // namespace qm::sheets
