#pragma once

#include <cstddef>
#include <functional>

namespace qs {

// Runs work(chunkIndex) for every chunk of [0, count) cut into chunkSize pieces, spread
// over up to `threads` threads (the caller's among them); chunks are taken in ascending
// order. Before each chunk `shouldStop` is asked; once it says yes no further chunk starts.
// Returns whether every chunk ran. An exception thrown by work is rethrown on the caller's
// thread after all threads finished.
bool runInParallelChunks(size_t count, size_t chunkSize, const std::function<void(size_t chunk)>& work,
    const std::function<bool()>& shouldStop = {}, unsigned threads = 0);

// The threads parallel chunk work uses by default: the machine's cores, at most eight
// (more threads stop paying off for file-system calls and cost more to start).
unsigned defaultParallelThreads();

} // namespace qs
