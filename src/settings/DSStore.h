#pragma once

#include "settings/DSStoreRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qs {

// Reading and writing whole .DS_Store files held in memory: a buddy-allocated file ("Bud1")
// holding one B-tree ("DSDB") of records. Nothing is patched in place: a caller parses the
// whole file, changes the record list and serialises a complete new file. Pure functions; any
// thread.
namespace DSStore {

// The file's records in tree order, or nothing when the file is refused. The reader is strict:
// any inconsistency, unknown value type or exceeded limit refuses the whole file. An empty tree
// gives an empty list.
std::optional<std::vector<DSStoreRecord>> parse(const QByteArray& file);

// A complete file holding `records` (which must already be in record order), or nothing when
// the list does not fit the format's limits.
std::optional<QByteArray> serialize(const std::vector<DSStoreRecord>& records);

// The value of the first record whose name equals `name` ignoring letter case and whose code
// equals `code` exactly.
std::optional<DSStoreRecord::Value> value(const QString& code, const QString& name,
                                          const std::vector<DSStoreRecord>& records);

// `records` with `record` set: the first record of the same name (ignoring letter case) and
// code is replaced whole; otherwise `record` is inserted in record order.
std::vector<DSStoreRecord> setting(const DSStoreRecord& record, std::vector<DSStoreRecord> records);

} // namespace DSStore
} // namespace qs
