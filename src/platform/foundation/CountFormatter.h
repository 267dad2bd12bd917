#pragma once

#include <QString>

#include <cstdint>

namespace qs {

// Counts of items, files and folders as they are shown to people: digits grouped the en_US way
// ("100,000"), whatever the user's locale, so a count reads the same in the status line, the
// panels and the sheets.
namespace CountFormatter {

QString string(std::int64_t count);

} // namespace CountFormatter

} // namespace qs
