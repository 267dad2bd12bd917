#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace qs {

// The attributes the query engine knows. A name the engine does not know maps to `unknown`,
// which no item has, so a comparison on it matches nothing.
enum class MetadataAttribute {
    unknown,
    fsName,           // kMDItemFSName: the entry's name
    displayName,      // kMDItemDisplayName: the name as shown (the same name on Linux)
    path,             // kMDItemPath
    size,             // kMDItemFSSize, kMDItemLogicalSize: bytes
    modificationDate, // kMDItemFSContentChangeDate, kMDItemContentModificationDate
    creationDate,     // kMDItemFSCreationDate, kMDItemContentCreationDate: statx birth time
    lastUsedDate,     // kMDItemLastUsedDate: from the recently-used list
    contentType,      // kMDItemContentType: the most specific type
    contentTypeTree,  // kMDItemContentTypeTree: the type and every type it conforms to
    userTags,         // kMDItemUserTags: tag names
    textContent,      // kMDItemTextContent: the text of a text file
    groupId,          // _kMDItemGroupId: see MetadataContentTypes::groupId
    shareOwner,       // kMDItemShareOwner: nothing is shared on Linux, so no item has one
};

namespace MetadataAttributes {
MetadataAttribute fromName(std::string_view name);
// What the query language's wildcard attribute names stand for: "**" every text attribute
// of an item (its name, tags and text), "*" every attribute of it (also its kind, sizes and
// dates). Cheap attributes come first, so a name that matches spares reading the contents.
std::vector<MetadataAttribute> textAttributes();
std::vector<MetadataAttribute> everyAttribute();
} // namespace MetadataAttributes

// What an item holds under one attribute: texts (several for tags and the type tree), or a
// number (sizes, identifiers, and dates as seconds since 2001-01-01 UTC).
struct MetadataValues {
    std::vector<QString> texts;
    std::optional<double> number;

    static MetadataValues text(QString value) { return {{std::move(value)}, std::nullopt}; }
    static MetadataValues of(double value) { return {{}, value}; }
    bool isNumeric() const { return number.has_value(); }
};

// One item a predicate is evaluated against. Values are read on first request, so a query
// that only compares names never reads a file's contents or attributes.
class MetadataItem {
public:
    virtual ~MetadataItem() = default;
    // The item's values of the attribute; nothing when the item has none.
    virtual std::optional<MetadataValues> values(MetadataAttribute attribute) = 0;
    // The name's bytes, when the item has them at hand: a name search then compares bytes
    // without decoding the name (most names and terms are ASCII).
    virtual std::optional<std::string_view> nameBytes() { return std::nullopt; }
};

} // namespace qs
