#include "spreadsheet/readers/process/sheet_import.h"

#include <unistd.h>

#include <QElapsedTimer>

#include "foundation/process/child_side.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/parse_budget.h"
#include "spreadsheet/readers/process/sheet_import_protocol.h"
#include "spreadsheet/readers/process/sheet_transfer.h"

namespace qm::sheets {

namespace {

using Got = ChildProcess::Got;
using Reason = ExcelParseException::Reason;

ExcelParseException limitMet(const ChildEnd& end, const SheetImportLimits& limits) {
    const QString note =
        QStringLiteral("the spreadsheet reader stopped: ") + end.text(limits.memoryMb);
    switch (end.why) {
        case ChildEnd::Why::outOfMemory:
            return ExcelParseException(note, Reason::memoryLimit,
                                       std::int64_t(limits.memoryMb) << 20);
        case ChildEnd::Why::outOfTime:
            return ExcelParseException(note, Reason::timeLimit, limits.cpuSeconds);
        default:
            return ExcelParseException(note, Reason::readerStopped);
    }
}

}  // namespace

QString sheetReaderProgram() {
    return ChildProcess::program(import_protocol::kProgramName);
}

QList<ExcelSheetInfo> importInChild(const ExcelSource& source, const SheetImportLimits& limits,
                                    const ChildCancel* cancel, SheetImportCost* cost) {
    if (cancel && cancel->cancelled()) throw ExcelImportCancelled();
    // What is refused for its size is refused here, before a byte goes to the reader.
    if (const auto* bytes = std::get_if<ExcelBytesSource>(&source))
        checkInputSize(bytes->bytes.size());
    const QString program = sheetReaderProgram();
    if (program.isEmpty())
        throw ExcelParseException(QStringLiteral("the spreadsheet reader program %1 is missing")
                                      .arg(QLatin1String(import_protocol::kProgramName)),
                                  Reason::readerStopped);
    // The readers' cap there is this process's unless the limits set one.
    const std::int64_t capMb =
        limits.parseCapMb > 0 ? limits.parseCapMb : ParseBudget::defaultCap() >> 20;
    ChildProcess child;
    try {
        child.start(program, {QByteArray("--memory-mb"), QByteArray::number(limits.memoryMb),
                              QByteArray("--cpu-seconds"), QByteArray::number(limits.cpuSeconds),
                              QByteArray("--cap-mb"), QByteArray::number(capMb),
                              QByteArray("--parent"), QByteArray::number(qint64(::getpid()))});
    } catch (const std::runtime_error& e) {
        throw ExcelParseException(QString::fromUtf8(e.what()), Reason::readerStopped);
    }
    QElapsedTimer clock;
    clock.start();
    const int wallMs = limits.wallSeconds * 1000;
    const auto late = [&] {
        child.stop();
        return ExcelParseException(
            QStringLiteral("the spreadsheet reader gave no answer within %1 s and was stopped")
                .arg(limits.wallSeconds),
            Reason::timeLimit, limits.wallSeconds);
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
            case Got::closed:
                throw limitMet(child.reap(limits.cpuSeconds), limits);
        }
    };
    const auto report = [&] {
        if (cost) *cost = {child.usage().peakKb, child.usage().cpuMs};
    };
    try {
        // The reader takes the whole request before it reads; handing it over and waiting for
        // the answer both watch the deadline and the cancel.
        const auto* bytes = std::get_if<ExcelBytesSource>(&source);
        const QByteArray head = import_protocol::requestHead(source);
        check(child.send(head.constData(), std::size_t(head.size()), clock, wallMs, cancel));
        if (bytes)
            check(child.send(bytes->bytes.constData(), std::size_t(bytes->bytes.size()), clock,
                             wallMs, cancel));
        QList<ExcelSheetInfo> sheets;
        try {
            sheets = readSheets(
                [&](void* into, std::size_t n) {
                    check(child.read(into, n, clock, wallMs, cancel));
                },
                import_protocol::kMaxAnswerBytes);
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
