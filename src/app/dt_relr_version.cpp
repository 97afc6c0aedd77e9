// Packed relative relocations (DT_RELR) shrink the program's relocation table from over half a
// megabyte, read at every start, to a few kilobytes. The loader accepts them only from a
// program that names the C library's GLIBC_ABI_DT_RELR version; lld 14 packs them without
// adding that name, so this reference to the version's marker adds it (newer linkers add it
// themselves).
extern "C" const char GLIBC_ABI_DT_RELR;
[[gnu::used]] static const void* const kDtRelrVersion = &GLIBC_ABI_DT_RELR;
