#pragma once

#include <QString>

#include <cstdint>

namespace qs {

// Byte counts as file sizes are shown to people: decimal units (1 KB = 1,000 bytes), whole
// kilobytes, one decimal place for megabytes and two above, trailing zeros dropped:
// "Zero KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "12.35 GB".
namespace ByteCountFormatter {

QString fileString(std::int64_t bytes);

} // namespace ByteCountFormatter

} // namespace qs
