#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <optional>
#include <string>

namespace qs {

// Where the text typed into a save panel saves, and what the disk holds there. The text is a
// name in the folder shown, or a path: absolute, from a home folder ("~", "~/…", "~name/…") or
// relative to the folder shown. Its bytes are kept, "/" separates folders, and it never becomes
// another name elsewhere: a path that cannot take a new file is refused with a message naming
// it.
struct SaveDestination {
    enum class Standing {
        free,     // nothing there, in a folder that exists: saved as asked
        file,     // a regular file (or a link to one): saved over only when the user says so
        folder,   // refused: a file cannot take a folder's place
        special,  // refused: a FIFO, socket or device would block the write or be replaced by it
        noFolder, // refused: no folder is where it would go (nothing, or something else)
    };

    FileURL file;
    Standing standing = Standing::free;

    // The path the text names, "." and ".." resolved. Reads the account database for "~name"
    // (which may ask a directory server): call it in the background for such a text.
    static FileURL resolve(const std::string& typed, const FileURL& shown);
    // Resolves the text and asks the disk what is there: one stat of the path, and one of its
    // folder when nothing is there. Background only; never throws.
    static SaveDestination examine(const std::string& typed, const FileURL& shown);

    // The message that refuses this destination; nothing when it may be saved to.
    std::optional<QString> refusal() const;
};

} // namespace qs
