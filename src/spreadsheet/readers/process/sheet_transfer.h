#pragma once
// The parsed sheets, or why a file was not read, as the spreadsheet reader process hands them
// to the program: the row blocks' arrays as they are held, each block and each long shared text
// once however many sheets and cells share it, so that taking the result costs the program no
// more than holding it. Both ends are the same build on the same machine: native byte order.

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "spreadsheet/readers/sheet_model.h"

namespace qm::sheets {

// Writes bytes out; false when the reader has gone.
using TransferSink = std::function<bool(const void* bytes, std::size_t n)>;
// Reads exactly n bytes in, or throws.
using TransferSource = std::function<void(void* into, std::size_t n)>;

// The answer's kind.
enum class TransferStatus : std::uint8_t {
    sheets = 1,
    parseFailed = 2,   // ExcelParseException
    sourceFailed = 3,  // SourceReadError
    failed = 4,        // any other error, its text
};

bool writeSheets(const TransferSink& sink, const QList<ExcelSheetInfo>& sheets);
// The error the exception is, as writeSheets would write its kind.
bool writeFailure(const TransferSink& sink, std::exception_ptr error);

// The sheets, or the error thrown again as it was in the reader: ExcelParseException,
// SourceReadError or std::runtime_error. TransferDamaged when what comes is not a whole,
// consistent answer within `maxBytes`.
QList<ExcelSheetInfo> readSheets(const TransferSource& source, std::int64_t maxBytes);

class TransferDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qm::sheets
