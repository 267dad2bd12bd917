#pragma once

#include "app/SessionSnapshot.h"
#include "platform/files/MountRoots.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qs {

class Defaults;

// Reads and writes the saved session in the user defaults, and replaces a saved folder that
// has gone away by the nearest folder that can still be shown.
namespace SessionStore {

// The user-defaults key holding the session: a data value with the session's JSON text.
inline const QString defaultsKey = QStringLiteral("QuillstackSessionV1");

// The folder to show, and a message for the user when it is not the one asked for.
struct Resolution {
    FileURL url;
    std::optional<QString> note;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

using UsableFolderTest = std::function<bool(const FileURL&)>;

// Something exists at the path, it is a directory (links followed), and it is readable. Reads
// the disk, through the file-system seam: off the main thread only.
bool isUsableFolder(const FileURL& url);

// The stored session with empty groups dropped and each `selected` clamped into its tabs;
// nothing when none is stored, when it cannot be read whole, or when no group is left.
std::optional<SessionSnapshot> load(const Defaults& defaults);
// Stores the session and synchronises; a session without groups leaves the stored one alone.
void save(const SessionSnapshot& snapshot, Defaults& defaults);

// The folder to show for path: the folder itself when usable; Home when it lies on a volume
// that is not mounted; else its nearest usable ancestor that is neither "/" nor a mount root
// (nor above one); else Home. Every replacement carries a note quoting the standardised path.
Resolution resolve(const std::string& path, const FileURL& home, const UsableFolderTest& isUsable = isUsableFolder,
    const std::vector<FileURL>& mountRoots = MountRoots::standard());
// Home in place of a folder that lay on a drive that is no longer connected, with its note.
// Reads nothing.
Resolution onDisconnectedDrive(const FileURL& folder, const FileURL& home);

} // namespace SessionStore
} // namespace qs
