#pragma once

#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/Tasks.h"
#include "platform/spotlight/MetadataPredicate.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace qs {

// Where a query looks: the user's home folder, the whole computer ("/" and the other local
// mounts), or a folder and everything below it.
struct MetadataScope {
    enum class Kind { home, computer, folder };
    Kind kind = Kind::home;
    FileURL folder;

    static MetadataScope home() { return {Kind::home, {}}; }
    static MetadataScope computer() { return {Kind::computer, {}}; }
    static MetadataScope inFolder(FileURL url) { return {Kind::folder, std::move(url)}; }
    friend bool operator==(const MetadataScope&, const MetadataScope&) = default;
};

// One item found: its path (a result without one is possible from other engines and is
// dropped by the listings) and its last-use date when it has one.
struct MetadataResult {
    std::optional<FileURL> path;
    std::optional<double> lastUsedDate;
};

struct MetadataQueryRequest {
    MetadataPredicate predicate;
    std::vector<MetadataScope> scopes;
    // Stop after this many results; the walk order is fixed, so a cap keeps the same items.
    std::optional<size_t> limit;
};

// Runs a predicate over scopes once. The walk is breadth-first, each folder's entries in
// byte order of their names; it never follows a link, skips hidden entries, does not enter
// packages, pseudo or network file systems, and reads contents only of regular files.
// Folders that cannot be read are passed over. When the predicate needs a last-use date,
// only the recently used items are looked at (no walk).
namespace MetadataQuery {

// The folders a scope stands for. The computer is "/" (whatever its file system, an overlay
// included) followed by the mount points of the other local file systems.
std::vector<std::string> roots(const MetadataScope& scope);

// The results, in walk order. Throws CancellationError once the token is cancelled.
std::vector<MetadataResult> run(const MetadataQueryRequest& request, const CancellationToken& cancellation);

} // namespace MetadataQuery

// What the listings run their queries through. The process uses the walking engine; tests
// install one whose answers they script. Main thread only.
class MetadataQueryEngine {
public:
    using Finished = std::function<void(std::vector<MetadataResult>)>;

    virtual ~MetadataQueryEngine() = default;
    // Starts the query in the background; `finished` runs once on the main thread with every
    // result, unless the handle was cancelled or the context has gone by then.
    virtual TaskHandle start(const MetadataQueryRequest& request, QObject* context, Finished finished) = 0;

    static MetadataQueryEngine& current();
    // Installs an engine (not owned); null goes back to the walking engine.
    static void install(MetadataQueryEngine* engine);
};

} // namespace qs
