#pragma once

#include "platform/files/FileStatus.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qs {

// The facts a caller can ask of one URL in one request. Each request costs one `statx` of
// the item itself (a final link is not followed); tag names add one attribute read and the
// kind a lookup in the content-type cache. Nothing is formatted.
enum class ResourceKey : uint32_t {
    isDirectory = 1u << 0,
    isPackage = 1u << 1,
    isSymbolicLink = 1u << 2,
    isRegularFile = 1u << 3,
    contentModificationDate = 1u << 4,
    fileSize = 1u << 5,
    tagNames = 1u << 6,
    localizedTypeDescription = 1u << 7,
    creationDate = 1u << 8,
    addedToDirectoryDate = 1u << 9,
    contentAccessDate = 1u << 10,
};

class ResourceKeys {
public:
    constexpr ResourceKeys() = default;
    constexpr ResourceKeys(ResourceKey key) : bits_(uint32_t(key)) { }
    constexpr ResourceKeys(std::initializer_list<ResourceKey> keys)
    {
        for (ResourceKey key : keys)
            bits_ |= uint32_t(key);
    }
    constexpr bool contains(ResourceKey key) const { return (bits_ & uint32_t(key)) != 0; }

private:
    uint32_t bits_ = 0;
};

// The answer to one request: a fact is present only when it was asked for and the file
// system has it. Folders have no file size; Linux keeps no "added to folder" date.
struct ResourceValues {
    std::optional<bool> isDirectory;
    std::optional<bool> isPackage;
    std::optional<bool> isSymbolicLink;
    std::optional<bool> isRegularFile;
    std::optional<double> contentModificationDate;
    std::optional<int64_t> fileSize;
    std::optional<QStringList> tagNames;
    std::optional<QString> localizedTypeDescription;
    std::optional<double> creationDate;
    std::optional<double> addedToDirectoryDate;
    std::optional<double> contentAccessDate;
    // The raw status behind the answer, for callers that want more than the keys.
    FileStatus status;
};

// One request for the given keys. Nothing when the item cannot be examined; `error`
// receives errno.
std::optional<ResourceValues> readResourceValues(const FileURL& url, ResourceKeys keys, int* error = nullptr);
// The same for an entry of the open folder folderFd (url's folder), looked up by its name
// alone: a listing spares the kernel the walk of the folder's path for each entry.
std::optional<ResourceValues> readResourceValuesAt(int folderFd, const FileURL& url, ResourceKeys keys,
    int* error = nullptr);

} // namespace qs
