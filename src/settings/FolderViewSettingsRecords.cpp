/*
 * Typed access to the records of an entry and to the property lists inside them. A value of an
 * unexpected type is reported like a missing one, so callers have a single fallback to handle.
 * Dictionaries are searched in order as lists of pairs, and the column getters return copies that
 * must be put back for an edit to count.
 */
#include "settings/FolderViewSettingsRecords.h"

#include "settings/DSStore.h"

namespace qs::FolderViewSettings::detail {

bool has(const std::vector<DSStoreRecord>& records, const QString& code, const QString& name)
{
    return DSStore::value(code, name, records).has_value();
}

std::optional<PlistDictionary> dictionaryRecord(const std::vector<DSStoreRecord>& records, const QString& code,
                                                const QString& name)
{
    const auto value = DSStore::value(code, name, records);
    // Each stage can end the search: the record must be a blob, its bytes must parse, and the top
    // level must be a dictionary.
    if (!value || value->kind() != DSStoreRecord::Value::Kind::blob)
        return std::nullopt;
    const auto list = PropertyList::read(value->bytes());
    if (!list)
        return std::nullopt;
    if (const auto* dictionary = list->get<PlistDictionary>())
        return *dictionary;
    return std::nullopt;
}

std::optional<int64_t> integerOf(const PlistValue* value)
{
    // Null is accepted so that the result of a `find` can be passed straight in.
    if (!value || !value->is<PlistInteger>())
        return std::nullopt;
    return value->toInt64();
}

std::optional<bool> boolOf(const PlistValue* value)
{
    // No conversion takes place: an integer 1 does not count as true.
    if (!value || !value->is<bool>())
        return std::nullopt;
    return *value->get<bool>();
}

const PlistValue* entry(const PlistDictionary& dictionary, const QString& key)
{
    // The pointer refers into the dictionary, so it must not be used after entries are added or
    // removed.
    for (const auto& [name, value] : dictionary) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

void put(PlistDictionary& dictionary, const QString& key, PlistValue value)
{
    // Replacing in place keeps the order of the entries, so putting back an equal value leaves the
    // dictionary equal to what it was.
    for (auto& [name, existing] : dictionary) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    dictionary.emplace_back(key, std::move(value));
}

PlistDictionary columnsDictionary(const PlistDictionary& listView)
{
    const PlistValue* columns = entry(listView, columnsKey);
    if (columns && columns->is<PlistDictionary>())
        return *columns->get<PlistDictionary>();
    // Absent columns and columns stored as an array both come back empty.
    return {};
}

PlistArray columnsArray(const PlistDictionary& listView)
{
    const PlistValue* columns = entry(listView, columnsKey);
    if (columns && columns->is<PlistArray>())
        return *columns->get<PlistArray>();
    return {};
}

std::optional<QString> identifierOf(const PlistValue& element)
{
    // The type is settled before the lookup, so odd elements of a columns array simply have no
    // identifier and are passed over by the merge.
    if (!element.is<PlistDictionary>())
        return std::nullopt;
    const PlistValue* identifier = element.find(identifierKey);
    if (!identifier || !identifier->is<QString>())
        return std::nullopt;
    return *identifier->get<QString>();
}

} // namespace qs::FolderViewSettings::detail
