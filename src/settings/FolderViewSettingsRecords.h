#pragma once

// Record codes, property-list keys and small helpers shared by the reading and the merging of
// folder view settings. Internal to FolderViewSettings.

#include "platform/foundation/PropertyList.h"
#include "settings/DSStoreRecord.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qs::FolderViewSettings::detail {

inline const QString viewStyleCode = QStringLiteral("vstl");
inline const QString viewStyleSetCode = QStringLiteral("vSrn");
inline const QString listViewCode = QStringLiteral("lsvp");
inline const QString oldListViewCode = QStringLiteral("lsvC");
inline const QString iconViewCode = QStringLiteral("icvp");

inline const QString columnsKey = QStringLiteral("columns");
inline const QString sortColumnKey = QStringLiteral("sortColumn");
inline const QString ascendingKey = QStringLiteral("ascending");
inline const QString indexKey = QStringLiteral("index");
inline const QString widthKey = QStringLiteral("width");
inline const QString visibleKey = QStringLiteral("visible");
inline const QString identifierKey = QStringLiteral("identifier");
inline const QString versionKey = QStringLiteral("viewOptionsVersion");
// The version Finder writes into a list-view dictionary it makes.
inline constexpr int viewOptionsVersion = 1;

// Whether the entry has a record with that code, of any type.
bool has(const std::vector<DSStoreRecord>& records, const QString& code, const QString& name);
// The dictionary a blob record of the entry holds, in either property-list format.
std::optional<PlistDictionary> dictionaryRecord(const std::vector<DSStoreRecord>& records, const QString& code,
                                                const QString& name);
// Only real integers and Bools count: a number where a Bool belongs is a key of the wrong type.
std::optional<int64_t> integerOf(const PlistValue* value);
std::optional<bool> boolOf(const PlistValue* value);
const PlistValue* entry(const PlistDictionary& dictionary, const QString& key);
// Sets or replaces key, keeping the position of an existing key.
void put(PlistDictionary& dictionary, const QString& key, PlistValue value);
// The "columns" of a list-view dictionary: a dictionary in "lsvp", an array in "lsvC"; empty
// when missing or of another type.
PlistDictionary columnsDictionary(const PlistDictionary& listView);
PlistArray columnsArray(const PlistDictionary& listView);
// The "identifier" text of an "lsvC" column.
std::optional<QString> identifierOf(const PlistValue& element);

} // namespace qs::FolderViewSettings::detail
