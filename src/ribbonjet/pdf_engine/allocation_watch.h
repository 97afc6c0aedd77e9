#pragma once
// Whether an allocation of the engine failed under its memory limit. The engine's libraries
// do not all throw when memory runs out: the C library's allocator answers null, and the PDF
// engine then fails the page or aborts. Noted here, such an end is said as the memory limit it
// is, not as a failed page or a crash.

namespace qm::pdf_engine {

// Forgets earlier failures: a new request starts.
void resetAllocationFailed();
// An allocation failed since the last reset.
bool allocationFailed();

}  // namespace qm::pdf_engine
