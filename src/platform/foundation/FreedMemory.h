#pragma once

#include <functional>

namespace qs {

// Hands the free pages of the process's heap back to the system. The C library keeps memory
// freed by a thread in that thread's own arena, and a large folder is listed on several
// threads, its records freed on others: without this, showing a large folder again and again
// grows the process by the size of a listing each time, until every arena holds one.
// Call it from a background thread after freeing something large: it holds each arena's lock
// while it walks it, so the main thread's allocations would wait.
void returnFreedMemory();

// Frees something large (a folder's records, a list's nodes: milliseconds of work) on the task
// pool, where the window system does not wait for it: `release` frees what it holds. Once the
// program is ending nothing is freed at all: the system takes the process's pages back at
// once, where freeing 100,000 records one by one holds up the end by a tenth of a second for
// every large folder shown. `release` is then kept, never run, until the process is gone.
void freeInBackground(std::function<void()> release);

// Whether large structures let go from now on are left to the system (set once the event
// loop has been told to end, cleared when the application object goes).
void setProgramEnding(bool ending);

} // namespace qs
