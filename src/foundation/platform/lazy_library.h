#pragma once
// Libraries the program needs only for some work (image filters, spreadsheet archives) are not
// loaded when it starts: the build links stubs in their place (cmake/QmLazyLibrary.cmake,
// symbol lists under data/lazy/), and the first call through any of them loads the library.

#include <span>
#include <string_view>

namespace qm::lazy {

// Opens `libraries` in order and points each entry of `table` at the symbol of the same
// position in `symbols`. A library or symbol that is missing ends the program with a message
// naming it, as the loader does for a library linked the usual way: no caller can go on
// without the function it called.
void loadInto(std::string_view group, std::span<const char* const> libraries,
              std::span<const char* const> symbols, void** table) noexcept;

}  // namespace qm::lazy
