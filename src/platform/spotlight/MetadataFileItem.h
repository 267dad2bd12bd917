#pragma once

#include "platform/files/FileStatus.h"
#include "platform/spotlight/MetadataItem.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace qs {

// An entry on disk as the query engine sees it. Reads what a predicate asks for, once: the
// status (one statx, links not followed), tags, the content type from the name, and the text
// of a text file (only a regular file, opened without blocking or following a link, and only
// its first maxTextBytes). Used by one thread at a time.
class MetadataFileItem : public MetadataItem {
public:
    // Texts longer than this are searched in their first part only, so one huge log file
    // cannot hold a search for long or fill memory.
    static constexpr size_t maxTextBytes = 16 * 1024 * 1024;

    // The entry `name` of the open folder `folder` (AT_FDCWD with an absolute name also
    // serves), whose full path is `path`. `knownType` comes from the folder listing when it
    // tells; `lastUsedDates` (may be null) gives kMDItemLastUsedDate.
    MetadataFileItem(int folder, std::string name, std::string path, std::optional<FileStatus::Type> knownType,
        const std::unordered_map<std::string, double>* lastUsedDates);

    std::optional<MetadataValues> values(MetadataAttribute attribute) override;
    std::optional<std::string_view> nameBytes() override;

    const std::string& path() const { return path_; }
    // The entry's type (a statx when the listing did not tell); `other` when it is gone.
    FileStatus::Type type();
    // A directory with a package extension: searched as one item, never entered.
    bool isPackage();

private:
    const std::optional<FileStatus>& status();
    const std::vector<QString>& typeTree();
    std::optional<QString> readText();

    int folder_;
    std::string name_;
    std::string path_;
    std::optional<FileStatus::Type> knownType_;
    const std::unordered_map<std::string, double>* lastUsedDates_;
    bool statusRead_ = false;
    std::optional<FileStatus> status_;
    std::optional<std::vector<QString>> typeTree_;
};

} // namespace qs
