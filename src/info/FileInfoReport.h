#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qs {

// The facts the info window and the selection details tell about an item. For now the volume
// record: the selection details read it for a selected volume root.
struct FileInfoReport {
    struct Facts {
        // A mounted volume's format and capacities, in bytes.
        struct Volume {
            std::optional<QString> format;
            int64_t capacity = 0;
            int64_t available = 0;
            friend bool operator==(const Volume&, const Volume&) = default;
        };

        // The volume whose root the URL is, when it is a mount point of the mount table and
        // its capacity can be read (statvfs): the format is the file system's type, the
        // available bytes those an unprivileged user may take. Nothing for any other URL.
        // Reads the mount table and the file system: never on the main thread.
        static std::optional<Volume> readVolume(const FileURL& url);
        // The same over a given mount table text (tests).
        static std::optional<Volume> readVolume(const FileURL& url, const std::string& mountTable);
    };
};

} // namespace qs
