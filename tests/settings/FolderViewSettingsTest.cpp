/*
 * Checks how view settings are translated to and from store records, using records and property
 * lists built in memory. The function style turns the records of one entry into a view style, and
 * applying goes the other way: it takes a change and the existing records or columns and returns
 * the merged result. Property lists are compared piece by piece through plistOf and at. Much of
 * the checking concerns what a merge must keep, such as unknown columns, directions and unrelated
 * keys. Column and sort names differ between the two sides, for example date and dateModified, so
 * tests use our ids on one side and Finder's names on the other.
 */
#include "settings/FolderViewSettings.h"

#include "settings/DSStore.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"

using qs::ColumnLayout;
using qs::DSStoreRecord;
using qs::FileSortKey;
using qs::FileURL;
using qs::FolderViewStyle;
using qs::PlistArray;
using qs::PlistDictionary;
using qs::PlistValue;
using qs::ViewMode;
namespace FolderViewSettings = qs::FolderViewSettings;
namespace PropertyList = qs::PropertyList;
using Records = std::vector<DSStoreRecord>;

namespace {

FileURL url(const std::string& path, bool isDirectory = false)
{
    return FileURL::fromPath(path, isDirectory);
}

DSStoreRecord typeRecord(const QString& name, const QString& code, const QString& type)
{
    return {name, code, DSStoreRecord::Value::typeCode(type)};
}

// Binary is the usual form here; XML can be chosen to show that reading accepts both.
DSStoreRecord plistRecord(const QString& name, const QString& code, const PlistDictionary& dictionary,
                          PropertyList::Format format = PropertyList::Format::Binary)
{
    const QByteArray bytes = format == PropertyList::Format::Binary ? PropertyList::writeBinary(PlistValue(dictionary))
                                                                    : PropertyList::writeXml(PlistValue(dictionary));
    return {name, code, DSStoreRecord::Value::blob(bytes)};
}

// Builds one column's settings as Finder stores them. Passing an empty optional leaves the key
// out, which is not the same as storing false. For example, column(3) is ascending, index 3, width
// 100 and visible.
PlistDictionary column(int64_t index, std::optional<bool> ascending = true, PlistValue width = PlistValue(int64_t(100)),
                       std::optional<bool> visible = true)
{
    PlistDictionary dictionary;
    if (ascending)
        dictionary.emplace_back("ascending", PlistValue(*ascending));
    dictionary.emplace_back("index", PlistValue(index));
    dictionary.emplace_back("width", width);
    if (visible)
        dictionary.emplace_back("visible", PlistValue(*visible));
    return dictionary;
}

// The property list a blob record of the entry holds.
PlistValue plistOf(const Records& records, const QString& code, const QString& name)
{
    const auto value = qs::DSStore::value(code, name, records);
    EXPECT_TRUE(value && value->kind() == DSStoreRecord::Value::Kind::blob);
    // EXPECT does not stop the function, so a missing or different value has to return here before
    // it is used. The caller then gets a null value.
    if (!value || value->kind() != DSStoreRecord::Value::Kind::blob)
        return {};
    const auto list = PropertyList::read(value->bytes());
    EXPECT_TRUE(list);
    return list.value_or(PlistValue());
}

// Takes our id, not Finder's name: a stored "dateModified" column is expected as "date".
ColumnLayout::FinderColumn finder(const QString& id, int64_t index, std::optional<double> width,
                                  std::optional<bool> visible)
{
    return {id, index, width, visible};
}

// Throws on a missing key, which gtest reports as a failure of the running test, so calls can be
// nested without null checks. The result refers into the dictionary passed in and must not outlive
// it.
const PlistValue& at(const PlistValue& dictionary, const QString& key)
{
    const PlistValue* value = dictionary.find(key);
    if (!value)
        throw std::runtime_error("missing key " + key.toStdString());
    return *value;
}

} // namespace

TEST(FolderViewSettings, LocationsPreferTheParentsStore)
{
    using Location = FolderViewSettings::Location;
    // The order of the list is the order of preference: first the parent's store, where the folder
    // goes by its name, then its own store, where it goes by ".".
    EXPECT_EQ(FolderViewSettings::locations(url("/srv/share/Docs", true)),
              (std::vector<Location> {{url("/srv/share/.DS_Store"), "Docs"},
                  {url("/srv/share/Docs/.DS_Store"), "."}}));
    // The path is cleaned up before it is split: "/srv/./share/x/../Docs" must lead to the same
    // two stores as "/srv/share/Docs".
    EXPECT_EQ(FolderViewSettings::locations(url("/srv/./share/x/../Docs")),
              FolderViewSettings::locations(url("/srv/share/Docs")));
    EXPECT_EQ(FolderViewSettings::locations(url("/Top")),
              (std::vector<Location> {{url("/.DS_Store"), "Top"}, {url("/Top/.DS_Store"), "."}}));
    // The root has no parent, so only its own store is left, under ".".
    EXPECT_EQ(FolderViewSettings::locations(url("/", true)),
              (std::vector<Location> {{url("/.DS_Store"), "."}}));
    // A name that is not UTF-8 cannot be a record name without turning into another name.
    EXPECT_EQ(FolderViewSettings::locations(url(std::string("/srv/bad\xff"))).size(), 1u);
}

// Pins the pairs whose names differ on the two sides, such as tags and label, along with the sizes
// of the tables.
TEST(FolderViewSettings, TablesCoverEveryKey)
{
    const auto& sortColumns = FolderViewSettings::sortColumns();
    ASSERT_EQ(sortColumns.size(), 12u);
    EXPECT_EQ(sortColumns[1], std::make_pair(FileSortKey::date, QString("dateModified")));
    EXPECT_EQ(sortColumns[7], std::make_pair(FileSortKey::tags, QString("label")));
    EXPECT_EQ(sortColumns[11], std::make_pair(FileSortKey::shareLastEditor, QString("shareLastEditor")));
    // Equal sizes, together with a name for each id in the loop below, mean that no column is left
    // without a Finder name.
    EXPECT_EQ(FolderViewSettings::finderNames().size(), ColumnLayout::allIDs().size());
    for (const QString& id : ColumnLayout::allIDs())
        EXPECT_TRUE(FolderViewSettings::finderName(id));
}

// A mode code decides on its own if it is stored as a type code, and an unknown one gives no mode
// at all. Without such a record the settings present are the hint: only "icvp" means icons, only
// "lsvp" means list, and both together are ambiguous and give nothing. Entry names ignore letter
// case, codes do not.
TEST(FolderViewSettings, ModeFromRecords)
{
    // The settings can be empty, since their mere presence is what hints at a mode.
    const PlistDictionary empty;
    struct Case {
        const char* what;
        Records records;
        std::optional<ViewMode> mode;
    };
    const std::vector<Case> cases = {
        {"list code", {typeRecord("Docs", "vstl", "Nlsv")}, ViewMode::list},
        {"gallery code, name in other case", {typeRecord("DOCS", "vstl", "glyv")}, ViewMode::gallery},
        {"columns code", {typeRecord("Docs", "vstl", "clmv")}, ViewMode::columns},
        {"icon code", {typeRecord("Docs", "vstl", "icnv")}, ViewMode::icons},
        {"unknown code does not fall back", {plistRecord("Docs", "lsvp", empty), typeRecord("Docs", "vstl", "Flwv")},
         std::nullopt},
        {"code in other case", {typeRecord("Docs", "vstl", "nlsv")}, std::nullopt},
        {"list and icon settings", {plistRecord("Docs", "icvp", empty), plistRecord("Docs", "lsvp", empty)},
         std::nullopt},
        {"icon settings only", {plistRecord("Docs", "icvp", empty)}, ViewMode::icons},
        {"list settings only", {plistRecord("Docs", "lsvp", empty)}, ViewMode::list},
        {"style of another type", {{"Docs", "vstl", DSStoreRecord::Value::ustr("Nlsv")}, plistRecord("Docs", "icvp", empty)},
         ViewMode::icons},
        {"another entry's style", {typeRecord("Other", "vstl", "Nlsv")}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FolderViewSettings::style(c.records, "Docs").mode, c.mode);
    }
}

// The sort key and its direction are read separately. The key needs a known Finder name, and the
// direction needs a real Bool in the dictionary of that same column. So a key can come without a
// direction, but an unknown key drops the direction too.
TEST(FolderViewSettings, SortAndColumnsFromListSettings)
{
    struct Case {
        const char* what;
        PlistDictionary listView;
        std::optional<FileSortKey> key;
        std::optional<bool> ascending;
    };
    const auto withColumns = [](const QString& sortColumn, PlistDictionary columns) {
        return PlistDictionary {{"sortColumn", PlistValue(sortColumn)}, {"columns", PlistValue(std::move(columns))}};
    };
    // Finder's name for our tags is "label", so a stored "tags" is unknown. The integer 1 is not
    // taken as true for the direction.
    const std::vector<Case> cases = {
        {"label is tags", withColumns("label", {{"label", PlistValue(column(5, false))}}), FileSortKey::tags, false},
        {"dateModified is date", withColumns("dateModified", {{"dateModified", PlistValue(column(1, true))}}),
         FileSortKey::date, true},
        {"unknown sort column", withColumns("ubiquity", {{"ubiquity", PlistValue(column(1, true))}}), std::nullopt,
         std::nullopt},
        {"our own id is no Finder name", withColumns("tags", {}), std::nullopt, std::nullopt},
        {"no columns", {{"sortColumn", PlistValue("size")}}, FileSortKey::size, std::nullopt},
        {"sort column without ascending", withColumns("kind", {{"kind", PlistValue(column(4, std::nullopt))}}),
         FileSortKey::kind, std::nullopt},
        {"ascending not a Bool",
         withColumns("kind", {{"kind", PlistValue(PlistDictionary {{"ascending", PlistValue(int64_t(1))}})}}),
         FileSortKey::kind, std::nullopt},
        {"sort column not text", {{"sortColumn", PlistValue(int64_t(3))}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
            // The entry is stored as "Docs" and looked up as "docs", so this also covers the
            // letter case of names with both formats.
            const FolderViewStyle style = FolderViewSettings::style({plistRecord("Docs", "lsvp", c.listView, format)}, "docs");
            EXPECT_EQ(style.sortKey, c.key);
            EXPECT_EQ(style.sortAscending, c.ascending);
            // The mode comes from the presence of the list settings, so it is list even where the
            // sort column is of no use.
            EXPECT_EQ(style.mode, ViewMode::list);
        }
    }

    // A column is skipped if it is unknown, is not a dictionary or has no index. A bad width or a
    // missing visibility only leaves that one value empty, as for "label" with the width "wide".
    const PlistDictionary columns = {
        {"name", PlistValue(column(0, true, PlistValue(int64_t(300)), true))},
        {"dateModified", PlistValue(column(1, false, PlistValue(180.5), false))},
        {"label", PlistValue(column(5, true, PlistValue("wide"), std::nullopt))},
        {"ubiquity", PlistValue(column(2))},                                 // not one of ours
        {"size", PlistValue(PlistDictionary {{"width", PlistValue(int64_t(90))}})}, // no index
        {"kind", PlistValue(true)},                                          // not a dictionary
        {"comments", PlistValue(column(7, true, PlistValue(int64_t(200)), std::nullopt))},
    };
    const FolderViewStyle style = FolderViewSettings::style(
        {plistRecord(".", "lsvp", {{"columns", PlistValue(columns)}})}, ".");
    // Four of the seven entries are left, under our ids. The width 180.5 is kept as it is, since
    // rounding happens only on writing.
    EXPECT_EQ(style.columns, (std::vector<ColumnLayout::FinderColumn> {
                                 finder("name", 0, 300, true),
                                 finder("date", 1, 180.5, false),
                                 finder("tags", 5, std::nullopt, std::nullopt),
                                 finder("comments", 7, 200, std::nullopt),
                             }));
    // These settings name no sort column, yet the result still counts as a style.
    EXPECT_FALSE(style.sortKey);
    EXPECT_TRUE(style.hasStyle());

    // A blob that is no property list gives the mode only.
    const FolderViewStyle broken = FolderViewSettings::style({{".", "lsvp", DSStoreRecord::Value::blob("junk")}}, ".");
    EXPECT_EQ(broken, (FolderViewStyle {ViewMode::list, std::nullopt, std::nullopt, {}}));
}

TEST(FolderViewSettings, ApplyingAModeSetsTheStyleAndMarksItOnce)
{
    // Starting from no records, a mode change makes the "vSrn" mark and the mode record, in this
    // order.
    const Records written = FolderViewSettings::applying(ViewMode::gallery, std::nullopt, std::nullopt, {}, "Docs");
    EXPECT_EQ(written, (Records {{"Docs", "vSrn", DSStoreRecord::Value::longInteger(1)}, typeRecord("Docs", "vstl", "glyv")}));
    // Applying the same mode again must return equal records, so that an unchanged store can be
    // recognised as such.
    EXPECT_EQ(FolderViewSettings::applying(ViewMode::gallery, std::nullopt, std::nullopt, written, "Docs"), written);
    // The entry is found ignoring letter case and takes the name as written now.
    const Records renamed = FolderViewSettings::applying(ViewMode::gallery, std::nullopt, std::nullopt, written, "docs");
    // Only the record that is set anew takes the name as "docs"; the mark was already there and
    // keeps "Docs".
    EXPECT_EQ(renamed[1], typeRecord("docs", "vstl", "glyv"));
    EXPECT_EQ(renamed[0], written[0]);

    // A mark with another value is kept: 5 is not reset to 1, and no second mark is added.
    const Records marked = {{"Docs", "vSrn", DSStoreRecord::Value::longInteger(5)}, typeRecord("Docs", "vstl", "Nlsv")};
    EXPECT_EQ(FolderViewSettings::applying(ViewMode::icons, std::nullopt, std::nullopt, marked, "Docs"),
              (Records {marked[0], typeRecord("Docs", "vstl", "icnv")}));
}

TEST(FolderViewSettings, ApplyingASortToAnEntryWithoutListSettingsMakesThem)
{
    const Records written = FolderViewSettings::applying(
        std::nullopt, FolderViewSettings::Sort {FileSortKey::tags, false}, std::nullopt, {}, ".");
    // A sort change alone makes only the list settings, no mode record and no mark.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].code, "lsvp");
    const PlistValue listView = plistOf(written, "lsvp", ".");
    EXPECT_EQ(at(listView, "viewOptionsVersion").toInt64(), 1);
    EXPECT_EQ(at(listView, "sortColumn").toString(), "label");
    EXPECT_EQ(at(listView, "columns"),
              PlistValue(PlistDictionary {{"label", PlistValue(PlistDictionary {{"ascending", PlistValue(false)}})}}));
    // The three keys are the version, the sort column and the columns, so new settings contain
    // nothing that was not asked for.
    EXPECT_EQ(listView.get<PlistDictionary>()->size(), 3u);

    // Reading the result back gives tags again, which shows that both directions use the same
    // names.
    const FolderViewStyle style = FolderViewSettings::style(written, ".");
    EXPECT_EQ(style.sortKey, FileSortKey::tags);
    EXPECT_EQ(style.sortAscending, false);
}

TEST(FolderViewSettings, ApplyingALayoutStoresRoundedWidthsAndVisibility)
{
    ColumnLayout layout = ColumnLayout::standard();
    // Halves round up, so 180.5 is stored as 181, while 90.4 below becomes 90.
    layout.columns[6].width = 180.5; // kind, hidden
    layout.columns[5].width = 90.4;  // size
    const Records written = FolderViewSettings::applying(std::nullopt, std::nullopt, layout, {}, ".");
    // The column dictionary is copied out here, as the list returned by plistOf is gone at the end
    // of the statement.
    const PlistValue columns = at(plistOf(written, "lsvp", "."), "columns");
    // The index is the position in the layout, here 6. A column without earlier settings starts
    // out ascending, and hidden columns are written too, with visible set to false.
    EXPECT_EQ(at(columns, "kind"), PlistValue(PlistDictionary {{"ascending", PlistValue(true)},
                                        {"index", PlistValue(int64_t(6))}, {"width", PlistValue(int64_t(181))},
                                        {"visible", PlistValue(false)}}));
    EXPECT_EQ(at(at(columns, "size"), "width").toInt64(), 90);
    EXPECT_EQ(at(at(columns, "label"), "index").toInt64(), 9);
    EXPECT_EQ(at(at(columns, "dateModified"), "visible"), PlistValue(true));
    EXPECT_EQ(columns.get<PlistDictionary>()->size(), 12u);
    EXPECT_FALSE(qs::DSStore::value("lsvC", ".", written)); // the older form is never made
}

// If each of our columns already has an index, those same numbers are dealt out again in the new
// order. The unknown column has index 3, which one of ours uses as well, and must not push the
// numbering aside.
TEST(FolderViewSettings, NamedColumnsKeepFindersIndexesWhenEveryColumnHasOne)
{
    PlistDictionary columns;
    int64_t index = 0;
    // Gives our columns the indexes 0 to 11 and a descending direction, so that a kept direction
    // can be told from the ascending one of a new column.
    for (const QString& id : ColumnLayout::allIDs())
        columns.emplace_back(*FolderViewSettings::finderName(id), PlistValue(column(index++, false)));
    columns.emplace_back("ubiquity", PlistValue(column(3)));

    ColumnLayout layout = ColumnLayout::standard();
    const auto size = layout.columns.begin() + 5;
    // Moves size from position 5 to position 1 and shifts the columns between by one, so date goes
    // from 1 to 2.
    std::rotate(layout.columns.begin() + 1, size, size + 1); // name, size, date, ...

    const PlistDictionary merged = FolderViewSettings::applying(layout, columns);
    const PlistValue result(merged);
    for (size_t position = 0; position < layout.columns.size(); ++position) {
        const QString name = *FolderViewSettings::finderName(layout.columns[position].id);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(at(at(result, name), "index").toInt64(), int64_t(position));
        EXPECT_EQ(at(at(result, name), "ascending"), PlistValue(false)); // kept
    }
    EXPECT_EQ(at(result, "ubiquity"), PlistValue(column(3)));
    // Merging changes entries in place: the unknown column stays and no entry is added.
    EXPECT_EQ(merged.size(), columns.size());
}

TEST(FolderViewSettings, NamedColumnsAreNumberedAroundUnknownOnes)
{
    // The name column has no index here, so there is no complete numbering to reuse and the
    // columns are counted anew.
    const PlistDictionary columns = {{"ubiquity", PlistValue(column(0))}, {"name", PlistValue(PlistDictionary {})}};
    const PlistValue result(FolderViewSettings::applying(ColumnLayout::standard(), columns));
    EXPECT_EQ(at(result, "ubiquity"), PlistValue(column(0)));
    for (size_t position = 0; position < ColumnLayout::allIDs().size(); ++position) {
        const QString name = *FolderViewSettings::finderName(ColumnLayout::allIDs()[position]);
        // Index 0 belongs to the unknown column, so ours start at 1: name gets 1, date gets 2 and
        // the last one 12.
        EXPECT_EQ(at(at(result, name), "index").toInt64(), int64_t(position + 1));
    }
}

// In the array form the unknown element keeps its place. Our columns fill the places that ours
// held before, in the order of the layout, and those without a place are appended. Here name, size
// and kind go to 0, 2 and 3 around the unknown element at 1.
TEST(FolderViewSettings, OrderedColumnsTakeTheSamePositions)
{
    const auto element = [](const QString& identifier, bool ascending) {
        return PlistValue(PlistDictionary {{"identifier", PlistValue(identifier)}, {"ascending", PlistValue(ascending)},
            {"width", PlistValue(int64_t(50))}, {"visible", PlistValue(true)}});
    };
    const PlistArray array = {element("name", true), element("ubiquity", false), element("kind", false),
        element("size", false)};
    ColumnLayout layout;
    layout.columns = {{"name", 300, true}, {"size", 99.5, true}, {"kind", 120, false}};
    // Adds the columns not listed above, so the layout has all twelve before it is applied.
    layout = layout.normalized();

    const PlistArray merged = FolderViewSettings::applying(layout, array);
    // Twelve columns of ours and the unknown one.
    ASSERT_EQ(merged.size(), 13u);
    const auto identifier = [&](size_t i) { return at(merged[i], "identifier").toString().value_or("?"); };
    EXPECT_EQ(identifier(0), "name");
    EXPECT_EQ(identifier(1), "ubiquity");
    EXPECT_EQ(identifier(2), "size");
    EXPECT_EQ(identifier(3), "kind");
    EXPECT_EQ(merged[1], array[1]);
    // The width comes from the layout, 99.5 rounded to 100, and not from the old element's 50.
    EXPECT_EQ(at(merged[2], "width").toInt64(), 100);
    EXPECT_EQ(at(merged[2], "ascending"), PlistValue(false)); // copied from the old size element
    EXPECT_EQ(at(merged[3], "visible"), PlistValue(false));
    // The first column without an old element; it follows the places that were already taken.
    EXPECT_EQ(identifier(4), "dateModified");
    EXPECT_EQ(at(merged[4], "ascending"), PlistValue(true)); // a new element
    EXPECT_EQ(identifier(12), "shareLastEditor");
}

// Existing settings of the older form are kept in step with a sort, but the newer form is written
// as well. The older form is not made where it was missing, as the layout test above checks.
TEST(FolderViewSettings, OlderListSettingsFollowASortOnlyWhenPresent)
{
    const PlistDictionary old = {{"sortColumn", PlistValue("name")},
        {"columns", PlistValue(PlistArray {
                        PlistValue(PlistDictionary {{"identifier", PlistValue("name")}, {"ascending", PlistValue(true)}}),
                        PlistValue(PlistDictionary {{"identifier", PlistValue("size")}, {"ascending", PlistValue(true)}}),
                    })},
        {"calculateAllSizes", PlistValue(false)}};
    const Records records = {plistRecord("Docs", "lsvC", old)};
    const Records written = FolderViewSettings::applying(
        std::nullopt, FolderViewSettings::Sort {FileSortKey::size, false}, std::nullopt, records, "Docs");
    const PlistValue merged = plistOf(written, "lsvC", "Docs");
    EXPECT_EQ(at(merged, "sortColumn").toString(), "size");
    // Keys that have nothing to do with the sort must survive the merge.
    EXPECT_EQ(at(merged, "calculateAllSizes"), PlistValue(false));
    const PlistArray& columns = *at(merged, "columns").get<PlistArray>();
    // Only the column sorted by changes its direction; name, the former sort column, keeps its
    // own.
    EXPECT_EQ(at(columns[1], "ascending"), PlistValue(false));
    EXPECT_EQ(at(columns[0], "ascending"), PlistValue(true));
    EXPECT_TRUE(qs::DSStore::value("lsvp", "Docs", written)); // lsvp is made alongside
}
