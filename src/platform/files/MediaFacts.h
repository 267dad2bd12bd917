#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qs {

// The play length of an audio or video file and the page count of a PDF, read by a helper
// process (quillery-media-facts) under memory, processor and time limits: a damaged or hostile
// file can crash the helper or run into its limits, never the program. The file is opened here
// (a regular file only, without blocking) and handed to the helper as its standard input, so
// the helper opens no path itself. Reads the disk and waits for the helper: never on the main
// thread.
namespace MediaFacts {

// The helper's address space: room for a PDF of pdfSizeLimit and the library's own work.
inline constexpr std::uint64_t helperMemoryLimit = 1024ull * 1024 * 1024;
inline constexpr int helperCpuSeconds = 10;
// How long the helper may take in all, whatever it waits for.
inline constexpr int helperTimeLimitMs = 10000;
// PDFs are read whole by the helper; larger ones get no page count.
inline constexpr std::int64_t pdfSizeLimit = 64 * 1024 * 1024;

// Seconds of play; nothing when the file is no media the helper can read or has no length.
std::optional<double> duration(const std::string& path);
// Pages of a PDF; nothing when it cannot be read (damaged, locked, too large).
std::optional<std::int64_t> pageCount(const std::string& path);

// The helper program: quillery-media-facts beside the running program unless set (tests).
void setHelperPath(const QString& path);
QString helperPath();

} // namespace MediaFacts
} // namespace qs
