#pragma once

#include <QCollatorSortKey>
#include <QString>

namespace qs {

// The order file names are shown in: letters compared without regard to case first,
// runs of digits by their numeric value ("file9" before "file10"), following the user's
// locale. Each thread has its own collator, so these may be called from any thread.
namespace LocalizedStandardOrder {

// Negative, zero or positive as a sorts before, equal to or after b.
int compare(const QString& a, const QString& b);

// A key whose comparison is the order of compare(); sorting many names by keys costs one
// collation per name instead of one per comparison.
QCollatorSortKey sortKey(const QString& text);

} // namespace LocalizedStandardOrder
} // namespace qs
