#include "foundation/platform/lazy_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

// What the stubs of a library loaded on first use rely on: every entry of the table points at
// its function, and a library or function that is missing ends the program with its name.
TEST(LazyLibraryTest, EntriesPointAtTheLibrarysFunctions) {
    const char* const libraries[] = {"libz.so.1"};
    const char* const symbols[] = {"zlibVersion", "crc32"};
    void* table[2] = {};
    qm::lazy::loadInto("compression", libraries, symbols, table);
    void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(table[0], ::dlsym(zlib, "zlibVersion"));
    EXPECT_EQ(table[1], ::dlsym(zlib, "crc32"));
    ::dlclose(zlib);
}

TEST(LazyLibraryDeathTest, WhatIsMissingEndsTheProgramNamingIt) {
    void* table[1] = {};
    const char* const missingLibrary[] = {"libquillmark-missing.so.1"};
    const char* const one[] = {"zlibVersion"};
    EXPECT_DEATH(qm::lazy::loadInto("compression", missingLibrary, one, table),
                 "the compression library libquillmark-missing.so.1 could not be loaded");
    const char* const zlib[] = {"libz.so.1"};
    const char* const missingFunction[] = {"quillmark_missing_function"};
    EXPECT_DEATH(qm::lazy::loadInto("compression", zlib, missingFunction, table),
                 "the compression function quillmark_missing_function could not be loaded");
}
