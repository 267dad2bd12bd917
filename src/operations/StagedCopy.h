#pragma once

#include "operations/Cancellation.h"
#include "platform/files/CopyCrew.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace qs::StagedCopy {

// Creates the item at the payload URL from the source; may throw.
using Writer = std::function<void(const FileURL& source, const FileURL& payload)>;

// Progress reports of one tree copy come at most this often (the first always comes).
inline constexpr double progressInterval = 0.1;

// What a copy could not carry to the destination's volume.
struct Copied {
    // The volume takes `user.*` extended attributes; when it does not (found by a probe in the
    // staging folder, once per volume), none were copied and a check of the copy must not
    // expect them.
    bool volumeTakesUserAttributes = true;
    // Some item of the tree had `user.*` attributes (tags among them) that the copy lacks.
    bool leftOutUserAttributes = false;
};

// One staging folder that the copies of an operation into one destination folder share: made
// with the first copy, each copy's payload under a name of its own, and removed when the
// operation ends. Removing an emptied folder costs milliseconds on ext4, far more than copying
// a small file, so a paste of many items pays it once rather than once per item. What is left
// in it (a crash, a payload that could not be removed) goes with a later sweep. The copies
// share the threads that help copy their folders' files too, for the same reason.
class SharedStaging {
public:
    explicit SharedStaging(FileURL destinationFolder);
    ~SharedStaging();
    SharedStaging(const SharedStaging&) = delete;
    SharedStaging& operator=(const SharedStaging&) = delete;

    // The folder, made on first use; throws when it cannot be made.
    const FileURL& folder();
    // A name for the next payload, unused within the folder.
    std::string nextPayloadName();
    CopyCrew& crew() { return crew_; }

private:
    FileURL destinationFolder_;
    std::optional<FileURL> folder_;
    int payloads_ = 0;
    CopyCrew crew_;
};

// Copies source (a whole tree) to destination, which must not exist: the copy is written
// into a staging folder beside the destination and moved to its name only when complete.
// On any failure or cancellation nothing is left and the destination is untouched; throws
// the first error (CancellationError for a cancellation), or the code 4 error when the staging
// folder (with a shared one, the payload) could not be removed. With `shared`, the payload is
// written into that staging folder, which must lie in the destination's folder. Answers what
// the copy could not carry.
Copied copy(const FileURL& from, const FileURL& to, const ByteProgress& progress = {},
            const IsCancelled& isCancelled = {}, SharedStaging* shared = nullptr);

// The warning line for an item copied (moved false) or moved without its tags and other
// `user.*` attributes.
QString leftOutAttributesWarning(const FileURL& item, bool moved);

// The staged publication that copy() uses with the tree copy as its writer.
void publish(const FileURL& from, const FileURL& to, const Writer& writer,
             const IsCancelled& isCancelled = {}, SharedStaging* shared = nullptr);

// Makes a finished copy durable before anything relies on it: every file and folder of the
// tree is synced, all together once the copy is complete. A large tree is synced as its
// whole file system in one call instead (flushEachLimit). Throws the POSIX error of a failing
// open or sync.
void flushToDisk(const FileURL& item);

// Above this many items, one sync of the file system costs less than a sync per item (~0.3 ms
// each on these disks), and it holds little else: the copy just wrote most of what it flushes.
inline constexpr size_t flushEachLimit = 256;

// The tree copy itself (no staging): source to a target that must not exist, with `user.*`
// attributes only when userAttributes is true, helped by the crew's threads when one is given.
// Answers whether some were left out.
bool copyContents(const FileURL& from, const FileURL& to, const ByteProgress& progress,
                  const IsCancelled& isCancelled, bool userAttributes = true, CopyCrew* crew = nullptr);

} // namespace qs::StagedCopy
