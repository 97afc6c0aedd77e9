#pragma once
// The request the program sends the spreadsheet reader process: which file, as a path or as
// its bytes. The answer is sheet_transfer's.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "spreadsheet/readers/excel_source.h"

namespace qm::sheets::import_protocol {

inline constexpr const char* kProgramName = "quillmark_sheet_reader";

// magic, kind (1 path, 2 bytes), the path or file name, then for bytes their length; the bytes
// themselves follow it on the channel as they are, never copied into the request.
QByteArray requestHead(const ExcelSource& source);

// Reads a request with `read` (exactly n bytes, false when the channel closed); none when it
// is damaged or its bytes are larger than a file may be.
using ReadExactly = bool (*)(int fd, void* into, std::size_t n);
std::optional<ExcelSource> readRequest(int fd, ReadExactly read);

}  // namespace qm::sheets::import_protocol
