#include "settings/FolderViewSettings.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/DSStore.h"
#include "settings/FolderStoreFile.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qs::FolderViewSettings {

namespace {

const QString storeFileName = QStringLiteral(".DS_Store");
const QString viewStyleCode = QStringLiteral("vstl");
const QString viewStyleSetCode = QStringLiteral("vSrn");
const QString listViewCode = QStringLiteral("lsvp");
const QString oldListViewCode = QStringLiteral("lsvC");
const QString iconViewCode = QStringLiteral("icvp");

const QString columnsKey = QStringLiteral("columns");
const QString sortColumnKey = QStringLiteral("sortColumn");
const QString ascendingKey = QStringLiteral("ascending");
const QString indexKey = QStringLiteral("index");
const QString widthKey = QStringLiteral("width");
const QString visibleKey = QStringLiteral("visible");
const QString identifierKey = QStringLiteral("identifier");
const QString versionKey = QStringLiteral("viewOptionsVersion");
// The version Finder writes into a list-view dictionary it makes.
constexpr int viewOptionsVersion = 1;

bool has(const std::vector<DSStoreRecord>& records, const QString& code, const QString& name)
{
    return DSStore::value(code, name, records).has_value();
}

// The dictionary a blob record of the entry holds, in either property-list format.
std::optional<PlistDictionary> dictionaryRecord(const std::vector<DSStoreRecord>& records, const QString& code,
                                                const QString& name)
{
    const auto value = DSStore::value(code, name, records);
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
    if (!value || !value->is<PlistInteger>())
        return std::nullopt;
    return value->toInt64();
}

std::optional<bool> boolOf(const PlistValue* value)
{
    if (!value || !value->is<bool>())
        return std::nullopt;
    return *value->get<bool>();
}

// The integer "index" of the dictionary stored under key, when there is one.
std::optional<int64_t> finderIndex(const PlistDictionary& columns, const QString& key)
{
    for (const auto& [name, value] : columns) {
        if (name == key)
            return value.is<PlistDictionary>() ? integerOf(value.find(indexKey)) : std::nullopt;
    }
    return std::nullopt;
}

const PlistValue* entry(const PlistDictionary& dictionary, const QString& key)
{
    for (const auto& [name, value] : dictionary) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

void put(PlistDictionary& dictionary, const QString& key, PlistValue value)
{
    for (auto& [name, existing] : dictionary) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    dictionary.emplace_back(key, std::move(value));
}

// Finder stores whole points; halves round away from zero.
int64_t roundedWidth(const ColumnLayout::Column& column)
{
    const double width = std::isfinite(column.width) ? column.width : ColumnLayout::defaultWidth(column.id);
    return int64_t(std::llround(width));
}

std::optional<ViewMode> modeFromRecords(const std::vector<DSStoreRecord>& records, const QString& name)
{
    const auto style = DSStore::value(viewStyleCode, name, records);
    if (style && style->kind() == DSStoreRecord::Value::Kind::type) {
        for (const auto& [mode, code] : styleCodes()) {
            if (code == style->text())
                return mode;
        }
        return std::nullopt;
    }
    const bool list = has(records, listViewCode, name);
    const bool icons = has(records, iconViewCode, name);
    if (list == icons)
        return std::nullopt;
    return list ? ViewMode::list : ViewMode::icons;
}

void readSort(const PlistDictionary& listView, FolderViewStyle& style)
{
    const PlistValue* sortColumn = entry(listView, sortColumnKey);
    if (!sortColumn || !sortColumn->is<QString>())
        return;
    const QString sortName = *sortColumn->get<QString>();
    const auto& pairs = sortColumns();
    const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == sortName; });
    if (pair == pairs.end())
        return;
    style.sortKey = pair->first;
    const PlistValue* columns = entry(listView, columnsKey);
    if (!columns || !columns->is<PlistDictionary>())
        return;
    const PlistValue* column = columns->find(sortName);
    if (column && column->is<PlistDictionary>())
        style.sortAscending = boolOf(column->find(ascendingKey));
}

std::vector<ColumnLayout::FinderColumn> readColumns(const PlistDictionary& listView)
{
    std::vector<ColumnLayout::FinderColumn> result;
    const PlistValue* columns = entry(listView, columnsKey);
    if (!columns || !columns->is<PlistDictionary>())
        return result;
    for (const auto& [name, value] : *columns->get<PlistDictionary>()) {
        const auto id = columnID(name);
        if (!id || !value.is<PlistDictionary>())
            continue;
        const auto index = integerOf(value.find(indexKey));
        if (!index)
            continue;
        ColumnLayout::FinderColumn column {*id, *index, std::nullopt, std::nullopt};
        if (const PlistValue* width = value.find(widthKey); width && (width->is<PlistInteger>() || width->is<double>()))
            column.width = width->toDouble();
        column.visible = boolOf(value.find(visibleKey));
        result.push_back(std::move(column));
    }
    return result;
}

// Sets one record of the entry to a property list, unless it cannot be encoded.
void setPropertyList(std::vector<DSStoreRecord>& records, const QString& name, const QString& code,
                     const PlistDictionary& dictionary)
{
    const QByteArray bytes = PropertyList::writeBinary(PlistValue(dictionary));
    if (bytes.isEmpty())
        return;
    records = DSStore::setting({name, code, DSStoreRecord::Value::blob(bytes)}, std::move(records));
}

PlistDictionary columnsDictionary(const PlistDictionary& listView)
{
    const PlistValue* columns = entry(listView, columnsKey);
    if (columns && columns->is<PlistDictionary>())
        return *columns->get<PlistDictionary>();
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
    if (!element.is<PlistDictionary>())
        return std::nullopt;
    const PlistValue* identifier = element.find(identifierKey);
    if (!identifier || !identifier->is<QString>())
        return std::nullopt;
    return *identifier->get<QString>();
}

// A folder name as a record name. Record names are Unicode; a name that is not valid UTF-8
// would come back as a different name, perhaps another folder's, so it gets no parent entry.
std::optional<QString> entryName(const std::string& bytes)
{
    const QString name = QString::fromUtf8(bytes);
    if (name.toUtf8() != QByteArray::fromStdString(bytes))
        return std::nullopt;
    return name;
}

} // namespace

const std::vector<std::pair<ViewMode, QString>>& styleCodes()
{
    static const std::vector<std::pair<ViewMode, QString>> codes = {
        {ViewMode::icons, "icnv"}, {ViewMode::list, "Nlsv"}, {ViewMode::columns, "clmv"}, {ViewMode::gallery, "glyv"},
    };
    return codes;
}

const std::vector<std::pair<QString, QString>>& finderNames()
{
    static const std::vector<std::pair<QString, QString>> names = {
        {"name", "name"}, {"date", "dateModified"}, {"dateCreated", "dateCreated"},
        {"dateLastOpened", "dateLastOpened"}, {"dateAdded", "dateAdded"}, {"size", "size"}, {"kind", "kind"},
        {"version", "version"}, {"comments", "comments"}, {"tags", "label"}, {"shareOwner", "shareOwner"},
        {"shareLastEditor", "shareLastEditor"},
    };
    return names;
}

std::optional<QString> finderName(const QString& id)
{
    for (const auto& [columnID, name] : finderNames()) {
        if (columnID == id)
            return name;
    }
    return std::nullopt;
}

std::optional<QString> columnID(const QString& finderName)
{
    for (const auto& [id, name] : finderNames()) {
        if (name == finderName)
            return id;
    }
    return std::nullopt;
}

const std::vector<std::pair<FileSortKey, QString>>& sortColumns()
{
    static const std::vector<std::pair<FileSortKey, QString>> columns = [] {
        std::vector<std::pair<FileSortKey, QString>> pairs;
        for (FileSortKey key : FileSortKeys::all) {
            const QString id = FileSortKeys::columnIdentifier(key);
            pairs.emplace_back(key, finderName(id).value_or(id));
        }
        return pairs;
    }();
    return columns;
}

SerialQueue& writeQueue()
{
    static SerialQueue queue;
    return queue;
}

bool isEnabled(const Defaults& defaults)
{
    return defaults.boolValue(enabledKey).value_or(true);
}

bool isEnabled()
{
    return isEnabled(Defaults::standard());
}

std::vector<Location> locations(const FileURL& folder)
{
    const FileURL standard = folder.standardized();
    std::vector<Location> result;
    if (!standard.isRoot()) {
        if (const auto name = entryName(standard.lastPathComponent()))
            result.push_back({standard.deletingLastPathComponent().appendingPathComponent(storeFileName), *name});
    }
    result.push_back({standard.appendingPathComponent(storeFileName), QStringLiteral(".")});
    return result;
}

FolderViewStyle style(const std::vector<DSStoreRecord>& records, const QString& name)
{
    FolderViewStyle style;
    style.mode = modeFromRecords(records, name);
    if (const auto listView = dictionaryRecord(records, listViewCode, name)) {
        readSort(*listView, style);
        style.columns = readColumns(*listView);
    }
    return style;
}

FolderViewStyle readStyle(const FileURL& folder)
{
    if (!isEnabled())
        return {};
    for (const Location& location : locations(folder)) {
        const auto file = FolderStoreFile::read(location.store);
        if (file.status != FolderStoreFile::ReadResult::Status::read)
            continue;
        const auto records = DSStore::parse(file.bytes);
        if (!records)
            continue;
        FolderViewStyle found = style(*records, location.name);
        if (found.hasStyle())
            return found;
    }
    return {};
}

void write(const FileURL& folder, std::optional<ViewMode> mode, std::optional<Sort> sort,
           std::optional<ColumnLayout> layout)
{
    if (!isEnabled() || folder.isEmpty())
        return;
    writeQueue().async([folder, mode, sort, layout = std::move(layout)] { writeNow(folder, mode, sort, layout); });
}

bool writeNow(const FileURL& folder, std::optional<ViewMode> mode, std::optional<Sort> sort,
              const std::optional<ColumnLayout>& layout)
{
    using Status = FolderStoreFile::ReadResult::Status;
    for (const Location& location : locations(folder)) {
        const auto file = FolderStoreFile::read(location.store);
        if (file.status == Status::unreadable)
            continue;
        std::vector<DSStoreRecord> records;
        if (file.status == Status::read) {
            auto parsed = DSStore::parse(file.bytes);
            if (!parsed)
                continue; // a file we cannot read is never overwritten
            records = std::move(*parsed);
        }
        const auto updated = applying(mode, sort, layout, records, location.name);
        if (updated == records)
            return false; // stored already: nothing to write anywhere
        const auto bytes = DSStore::serialize(updated);
        if (!bytes)
            continue;
        const auto readBack = DSStore::parse(*bytes);
        if (!readBack || *readBack != updated)
            continue;
        if (FolderStoreFile::replace(location.store, *bytes))
            return true;
    }
    return false;
}

std::vector<DSStoreRecord> applying(std::optional<ViewMode> mode, std::optional<Sort> sort,
                                    const std::optional<ColumnLayout>& layout, std::vector<DSStoreRecord> records,
                                    const QString& name)
{
    if (mode) {
        const auto& codes = styleCodes();
        const auto code = std::find_if(codes.begin(), codes.end(), [&](const auto& p) { return p.first == *mode; });
        records = DSStore::setting({name, viewStyleCode, DSStoreRecord::Value::typeCode(code->second)},
                                   std::move(records));
        if (!has(records, viewStyleSetCode, name))
            records = DSStore::setting({name, viewStyleSetCode, DSStoreRecord::Value::longInteger(1)},
                                       std::move(records));
    }
    if (!sort && !layout)
        return records;

    std::optional<QString> sortName;
    if (sort) {
        const auto& pairs = sortColumns();
        sortName = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == sort->key; })->second;
    }

    PlistDictionary listView = dictionaryRecord(records, listViewCode, name)
                                   .value_or(PlistDictionary {{versionKey, PlistValue(viewOptionsVersion)}});
    PlistDictionary named = columnsDictionary(listView);
    if (sort) {
        const PlistValue* existing = entry(named, *sortName);
        PlistDictionary column = existing && existing->is<PlistDictionary>() ? *existing->get<PlistDictionary>()
                                                                             : PlistDictionary {};
        put(column, ascendingKey, PlistValue(sort->ascending));
        put(named, *sortName, PlistValue(std::move(column)));
        put(listView, sortColumnKey, PlistValue(*sortName));
    }
    if (layout)
        named = applying(*layout, named);
    put(listView, columnsKey, PlistValue(std::move(named)));
    setPropertyList(records, name, listViewCode, listView);

    auto oldListView = dictionaryRecord(records, oldListViewCode, name);
    if (!oldListView)
        return records;
    PlistArray ordered = columnsArray(*oldListView);
    if (sort) {
        put(*oldListView, sortColumnKey, PlistValue(*sortName));
        for (PlistValue& element : ordered) {
            if (identifierOf(element) == sortName) {
                element.set(ascendingKey, PlistValue(sort->ascending));
                break;
            }
        }
    }
    if (layout)
        ordered = applying(*layout, ordered);
    put(*oldListView, columnsKey, PlistValue(std::move(ordered)));
    setPropertyList(records, name, oldListViewCode, *oldListView);
    return records;
}

PlistDictionary applying(const ColumnLayout& layout, const PlistDictionary& namedColumns)
{
    std::vector<std::pair<const ColumnLayout::Column*, QString>> taken;
    for (const ColumnLayout::Column& column : layout.columns) {
        if (const auto name = finderName(column.id))
            taken.emplace_back(&column, *name);
    }

    std::vector<int64_t> indexes;
    for (const auto& [column, name] : taken) {
        if (const auto index = finderIndex(namedColumns, name))
            indexes.push_back(*index);
    }
    std::sort(indexes.begin(), indexes.end());
    if (indexes.size() != taken.size()) {
        // Number our columns afresh around the places of Finder columns we do not know.
        std::set<int64_t> reserved;
        for (const auto& [name, value] : namedColumns) {
            if (columnID(name))
                continue;
            if (const auto index = value.is<PlistDictionary>() ? integerOf(value.find(indexKey)) : std::nullopt)
                reserved.insert(*index);
        }
        indexes.clear();
        for (int64_t candidate = 0; indexes.size() < taken.size(); ++candidate) {
            if (!reserved.count(candidate))
                indexes.push_back(candidate);
        }
    }

    PlistDictionary result = namedColumns;
    for (size_t i = 0; i < taken.size(); ++i) {
        const auto& [column, name] = taken[i];
        const PlistValue* existing = entry(namedColumns, name);
        PlistDictionary dictionary = existing && existing->is<PlistDictionary>()
                                         ? *existing->get<PlistDictionary>()
                                         : PlistDictionary {{ascendingKey, PlistValue(true)}};
        put(dictionary, indexKey, PlistValue(indexes[i]));
        put(dictionary, widthKey, PlistValue(roundedWidth(*column)));
        put(dictionary, visibleKey, PlistValue(column->visible));
        put(result, name, PlistValue(std::move(dictionary)));
    }
    return result;
}

PlistArray applying(const ColumnLayout& layout, const PlistArray& orderedColumns)
{
    std::vector<std::pair<const ColumnLayout::Column*, QString>> taken;
    for (const ColumnLayout::Column& column : layout.columns) {
        if (const auto name = finderName(column.id))
            taken.emplace_back(&column, *name);
    }
    std::set<QString> takenNames;
    for (const auto& [column, name] : taken)
        takenNames.insert(name);

    std::vector<size_t> positions;
    for (size_t position = 0; position < orderedColumns.size(); ++position) {
        const auto identifier = identifierOf(orderedColumns[position]);
        if (identifier && takenNames.count(*identifier))
            positions.push_back(position);
    }

    std::vector<PlistValue> dictionaries;
    for (const auto& [column, finderColumnName] : taken) {
        const QString& name = finderColumnName; // a plain reference: lambdas cannot capture bindings
        const auto existing = std::find_if(orderedColumns.begin(), orderedColumns.end(),
                                           [&](const PlistValue& element) { return identifierOf(element) == name; });
        PlistValue dictionary = existing != orderedColumns.end()
                                    ? *existing
                                    : PlistValue(PlistDictionary {{identifierKey, PlistValue(name)},
                                                                  {ascendingKey, PlistValue(true)}});
        dictionary.set(widthKey, PlistValue(roundedWidth(*column)));
        dictionary.set(visibleKey, PlistValue(column->visible));
        dictionaries.push_back(std::move(dictionary));
    }

    PlistArray result = orderedColumns;
    size_t next = 0;
    for (; next < dictionaries.size() && next < positions.size(); ++next)
        result[positions[next]] = std::move(dictionaries[next]);
    for (; next < dictionaries.size(); ++next)
        result.push_back(std::move(dictionaries[next]));
    return result;
}

} // namespace qs::FolderViewSettings
