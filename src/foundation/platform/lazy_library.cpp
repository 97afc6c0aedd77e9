/*
 * Opens every library of a group before it looks up the first symbol, so each lookup can try the
 * handles in list order. The handles are never closed, which keeps the addresses written to the
 * table valid.
 */
#include "foundation/platform/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qm::lazy {

namespace {

[[noreturn]] void fail(std::string_view group, const char* what, const char* name,
                       const char* detail) {
    std::fprintf(stderr, "Quillmark Desk: the %.*s %s %s could not be loaded: %s\n",
                 int(group.size()), group.data(), what, name, detail ? detail : "not found");
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void loadInto(std::string_view group, std::span<const char* const> libraries,
              std::span<const char* const> symbols, void** table) noexcept {
    std::vector<void*> handles;
    handles.reserve(libraries.size());
    for (const char* library : libraries) {
        // Bound now and visible to what loads after, as a library linked the usual way.
        void* handle = ::dlopen(library, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) fail(group, "library", library, ::dlerror());
        handles.push_back(handle);
    }
    for (size_t i = 0; i < symbols.size(); ++i) {
        void* address = nullptr;
        // The first handle that yields the symbol wins, so the order of the libraries decides
        // between two that define it. A null address counts as not found and moves on to the next.
        for (void* handle : handles) {
            if ((address = ::dlsym(handle, symbols[i]))) break;
        }
        if (!address) fail(group, "function", symbols[i], nullptr);
        table[i] = address;
    }
}

}  // namespace qm::lazy
