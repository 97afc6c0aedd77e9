#pragma once
// The program keeps the memory it frees for reuse instead of handing it back at once.
//
// Templates carry pictures of several MB, so every open, save, preview and print allocates
// and frees tens of MB. By default the C library maps such blocks afresh and gives them back
// when freed, so each round pays a page fault per 4 KiB touched, which costs more than the
// work itself. Called once, first thing in main().

namespace qm::AllocatorTuning {

// Blocks up to 32 MiB come from the reusable heap, and up to 256 MiB of free heap is kept, in
// at most two heaps shared by all threads.
// Returns false where the C library offers no such settings.
bool keepFreedMemoryForReuse();

// Hands the free pages of the heap back at once, whatever the kept amount. For a moment after
// which little is allocated for a while (the start-up's work is done and the program waits
// for the user). Returns whether any memory went back.
bool releaseFreeMemory();

}  // namespace qm::AllocatorTuning
