// Attribute names of the query language and the engine's own attribute identifiers.
#include "platform/spotlight/MetadataItem.h"

#include <array>
#include <utility>

namespace qs::MetadataAttributes {

// Maps the attribute names written in queries to the engine's own identifiers, and supplies two
// fixed lists of attributes, a short textual one and a wider one. Names match exactly, case
// included, and several may share one identifier. The functions keep no changing state.
MetadataAttribute fromName(std::string_view name)
{
    // The 17 must follow the rows: one row too many does not compile, and one too few leaves a
    // pair with an empty name, which an empty query name would match before reaching the unknown
    // result.
    static constexpr std::array<std::pair<std::string_view, MetadataAttribute>, 17> names {{
        {"kMDItemFSName", MetadataAttribute::fsName},
        {"kMDItemDisplayName", MetadataAttribute::displayName},
        {"kMDItemPath", MetadataAttribute::path},
        {"kMDItemFSSize", MetadataAttribute::size},
        {"kMDItemLogicalSize", MetadataAttribute::size},
        {"kMDItemFSContentChangeDate", MetadataAttribute::modificationDate},
        {"kMDItemContentModificationDate", MetadataAttribute::modificationDate},
        {"kMDItemFSCreationDate", MetadataAttribute::creationDate},
        {"kMDItemContentCreationDate", MetadataAttribute::creationDate},
        {"kMDItemLastUsedDate", MetadataAttribute::lastUsedDate},
        {"kMDItemContentType", MetadataAttribute::contentType},
        {"kMDItemContentTypeTree", MetadataAttribute::contentTypeTree},
        {"kMDItemUserTags", MetadataAttribute::userTags},
        {"kMDItemTextContent", MetadataAttribute::textContent},
        {"_kMDItemGroupId", MetadataAttribute::groupId},
        {"kMDItemShareOwner", MetadataAttribute::shareOwner},
        {"kMDItemUserSharedReceivedSender", MetadataAttribute::shareOwner},
    }};
    for (const auto& [known, attribute] : names)
        if (known == name)
            return attribute;
    return MetadataAttribute::unknown;
}

std::vector<MetadataAttribute> textAttributes()
{
    // The display name stands for the file-system name too: on Linux both are the same text.
    return {MetadataAttribute::displayName, MetadataAttribute::userTags, MetadataAttribute::textContent};
}

std::vector<MetadataAttribute> everyAttribute()
{
    // The content type needs no entry of its own, as MetadataFileItem answers it with the first
    // identifier of the content-type tree.
    return {MetadataAttribute::displayName, MetadataAttribute::userTags, MetadataAttribute::contentTypeTree,
        MetadataAttribute::size, MetadataAttribute::modificationDate, MetadataAttribute::creationDate,
        MetadataAttribute::lastUsedDate, MetadataAttribute::textContent};
}

} // namespace qs::MetadataAttributes
