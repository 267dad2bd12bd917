#pragma once

#include "model/FileSortKey.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/PropertyList.h"
#include "settings/ColumnLayout.h"
#include "settings/DSStoreRecord.h"
#include "settings/FolderViewStyle.h"
#include "settings/ViewMode.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qs {

class Defaults;
class SerialQueue;

// A folder's own view mode, sort and list columns, kept the way Finder keeps them: as records
// of a .DS_Store, either in the parent's store under the folder's name or in the folder's own
// store under ".". Reads the style from those records and merges changes back, rewriting the
// whole file. Reading and writing fail silently: a part that cannot be read is absent, and a
// change that cannot be stored is simply not stored.
namespace FolderViewSettings {

// The user default that switches the whole feature; on unless it holds false.
inline const QString enabledKey = QStringLiteral("QuillstackUseFolderSettings");

// One place to read or write: a .DS_Store file and the entry name within it.
struct Location {
    FileURL store;
    QString name;
    friend bool operator==(const Location&, const Location&) = default;
};

// A sort to store: the key and its direction.
struct Sort {
    FileSortKey key;
    bool ascending = true;
};

// The view mode to "vstl" code table (compared exactly).
const std::vector<std::pair<ViewMode, QString>>& styleCodes();
// List column id to Finder's column name: each id is its own name but "date"
// ("dateModified") and "tags" ("label").
const std::vector<std::pair<QString, QString>>& finderNames();
std::optional<QString> finderName(const QString& columnID);
std::optional<QString> columnID(const QString& finderName);
// Every sort key, in key order, with the Finder name of its column.
const std::vector<std::pair<FileSortKey, QString>>& sortColumns();

// The one queue every .DS_Store write runs on, one after the other, in the order requested.
SerialQueue& writeQueue();

// Read afresh from the standard user defaults at every use.
bool isEnabled();
bool isEnabled(const Defaults& defaults);

// Where a folder's settings live, first choice first: the parent's store under the folder's
// name (not for "/"), then the folder's own store under ".".
std::vector<Location> locations(const FileURL& folder);

// The style one entry of a parsed store records (possibly with nothing in it). Pure.
FolderViewStyle style(const std::vector<DSStoreRecord>& records, const QString& name);

// The folder's style from the first location that gives one; empty when none does or when
// the feature is switched off. Reads files: call it off the main thread.
FolderViewStyle readStyle(const FileURL& folder);

// Queues the change on `writeQueue()` and returns at once; does nothing while the feature is
// switched off. Callers pass exactly one of mode, sort and layout.
void write(const FileURL& folder, std::optional<ViewMode> mode, std::optional<Sort> sort,
           std::optional<ColumnLayout> layout);

// The queued work of `write`, run on the calling thread: tries each location in turn until one
// is written or the change turns out to be stored already. True when a file was written.
bool writeNow(const FileURL& folder, std::optional<ViewMode> mode, std::optional<Sort> sort,
              const std::optional<ColumnLayout>& layout);

// The records with the changes merged into the entry `name`. Pure.
std::vector<DSStoreRecord> applying(std::optional<ViewMode> mode, std::optional<Sort> sort,
                                    const std::optional<ColumnLayout>& layout,
                                    std::vector<DSStoreRecord> records, const QString& name);

// Merges a layout into the "columns" dictionary of an "lsvp" property list. Pure.
PlistDictionary applying(const ColumnLayout& layout, const PlistDictionary& namedColumns);
// Merges a layout into the ordered "columns" array of an "lsvC" property list. Pure.
PlistArray applying(const ColumnLayout& layout, const PlistArray& orderedColumns);

} // namespace FolderViewSettings
} // namespace qs
