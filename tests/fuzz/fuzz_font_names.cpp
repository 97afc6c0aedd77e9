// Font naming tables: the display name read from any bytes, with every step on its own.
#include "fonts/font_name_parser.h"
#include "fuzz/fuzz_support.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A detached copy: a read past its end is one past an allocation ASan watches.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto name = fonts::FontNameParser::parse(bytes);
    if (name && name->trimmed().isEmpty()) std::abort();  // a blank name is no name
    const std::int64_t offset = fonts::FontNameParser::sfntOffset(bytes);
    if (offset >= 0) {
        if (const auto table = fonts::FontNameParser::findTable(bytes, offset, "name"))
            (void)fonts::FontNameParser::readBestName(bytes, *table);
    }
    // The name records read from every offset near the start, as a hostile table would.
    for (std::int64_t at = 0; at < std::min<std::int64_t>(std::int64_t(size), 64); at += 2)
        (void)fonts::FontNameParser::readBestName(bytes, at);
    return 0;
}
