#pragma once

namespace qs {

// Hands the free pages of the process's heap back to the system. The C library keeps memory
// freed by a thread in that thread's own arena, and a large folder is listed on several
// threads, its records freed on others: without this, showing a large folder again and again
// grows the process by the size of a listing each time, until every arena holds one.
// Call it from a background thread after freeing something large: it holds each arena's lock
// while it walks it, so the main thread's allocations would wait.
void returnFreedMemory();

} // namespace qs
