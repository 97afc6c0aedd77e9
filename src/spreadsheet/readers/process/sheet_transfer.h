#pragma once
// The parsed sheets, or why a file was not read, as the spreadsheet reader process hands them
// to the program. The sheets are laid out in a shared memory file that the reader seals against
// any change and passes over the channel; the program checks the seals, maps it read-only,
// checks every count and offset once, and its sheets then read their cells in place: nothing is
// copied or rebuilt, and the reader lets go of each block as it is laid out. Each block and each
// long shared text is there once however many sheets and cells share it. A failure is a short
// message on the channel itself. Both ends are the same build on the same machine: native byte
// order.
//
// Everything in an answer is outside input to the program: a reader that a file took over may
// say anything. The shared file's size is checked against what the readers can make and its
// blocks against its size (a file with holes is refused) before it is mapped, its head and
// counts before the rest is touched; every count is checked against the bytes there, a sheet's
// row and column counts against its block, what the sheets would take in memory against the
// reader's own memory limit, and the reading stops at the deadline or the user's cancel. The
// reader builds the answer in the file through a mapped window, never holding it twice; the
// largest text a sheet builds is built in that file from the start, where the answer holds it.

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

// Writes bytes out with a descriptor passed beside them (-1: none); false when the peer has gone.
using TransferSink = std::function<bool(const void* bytes, std::size_t n, int passFd)>;
// Reads exactly n bytes in, or throws. A descriptor that came with them is put in *passed,
// which the caller then owns, when passed is given; otherwise it is closed.
using TransferSource = std::function<void(void* into, std::size_t n, int* passed)>;
// Writes bytes of the shared answer out; false when it cannot.
using LayoutSink = std::function<bool(const void* bytes, std::size_t n)>;

// The answer's kind.
enum class TransferStatus : std::uint32_t {
    sheets = 1,        // in the shared memory file passed with the head
    parseFailed = 2,   // ExcelParseException
    sourceFailed = 3,  // SourceReadError
    failed = 4,        // any other error, its text
};

// The reader's side. Lays the sheets out in a sealed shared memory file and sends it; each
// block is let go of once it is written. std::runtime_error when the file cannot be made.
bool writeSheets(const TransferSink& sink, QList<ExcelSheetInfo> sheets);
// From now on the largest text a sheet builds is built in the file that becomes the answer,
// where the answer holds it, and is not copied there. Once, first thing in the reader process.
void buildAnswerInPlace();
// The error the exception is, as readSheets throws it again.
bool writeFailure(const TransferSink& sink, std::exception_ptr error);
// The shared answer's bytes, as writeSheets lays them out, to any sink (tests and seeds).
bool layOutSheets(const LayoutSink& out, QList<ExcelSheetInfo> sheets);

struct TransferLimits {
    // The reader's own memory limit: what the program builds from an answer, the shared bytes
    // included, stays within it.
    std::int64_t maxBytes = 0;
    // The largest answer the readers can make: their cap, which bounds what they hold; 0:
    // maxBytes. A shared file larger than this, or with holes, is refused before it is mapped.
    std::int64_t maxShared = 0;
    // Called every so often while an answer is read and checked; throws to stop (the
    // deadline, the user's cancel). May be empty.
    std::function<void()> check;
};

// The program's side: the sheets, or the error thrown again as it was in the reader:
// ExcelParseException, SourceReadError or std::runtime_error. TransferDamaged when what comes
// is not a whole, consistent answer within the limits.
QList<ExcelSheetInfo> readSheets(const TransferSource& source, const TransferLimits& limits);

// The sheets of a shared answer's bytes, read in place; `held` keeps the bytes alive as long
// as any of the sheets' rows does. TransferDamaged as readSheets.
QList<ExcelSheetInfo> decodeSheets(const char* bytes, std::size_t size,
                                   std::shared_ptr<const void> held, const TransferLimits& limits);

class TransferDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qm::sheets
