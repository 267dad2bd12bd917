#pragma once

#include "operations/FileMoves.h"
#include "operations/TrashJournal.h"
#include "platform/files/Trash.h"
#include "support/TempDir.h"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qs::test {

inline bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

inline void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

inline FileURL url(const std::string& path, bool isDirectory = false)
{
    return FileURL::fromPath(path, isDirectory);
}

// A home trash and a journal of the test's own, and a second volume (a folder on /dev/shm)
// whose trash folder is made in that folder, never at the root of /dev/shm.
class TrashScene {
public:
    TrashScene() : trash_(locations()), previous_(Trash::install(&trash_)) {}
    ~TrashScene() { Trash::install(previous_); }

    TempDir home;              // holds the home trash and the journal
    TempDir files;             // items on the home trash's volume
    TempDir volume{"/dev/shm"}; // items on another volume; its trash is .Trash-$uid here

    FileURL homeTrash() const { return url(home / "Trash", true); }
    std::string homeFiles() const { return home / "Trash/files"; }
    FileURL volumeTrash() const { return url(volume / (".Trash-" + std::to_string(::getuid())), true); }
    FileURL journal() const { return url(home / "TrashRecords", true); }

    // Trashes the items as a trash command does: move, undo snapshots, journal records.
    FileMoves::TrashResult trash(const std::vector<std::string>& paths, double date = 1000)
    {
        std::vector<FileURL> sources;
        for (const std::string& path : paths)
            sources.push_back(url(path));
        FileMoves::TrashResult result = FileMoves::trashDetailed(sources);
        const FileMoves::TrashUndo undo = FileMoves::trashUndo(result.trashed);
        result.failures << TrashJournal::record(result.trashed, undo.snapshots, journal(), date);
        return result;
    }

private:
    TrashLocations locations() const
    {
        TrashLocations result;
        result.homeTrash = url(home / "Trash", true);
        const std::string top = volume.path();
        result.topDirectory = [top](const FileURL& item) -> std::optional<FileURL> {
            if (item.path().rfind(top + "/", 0) == 0)
                return url(top, true);
            return std::nullopt;
        };
        result.uid = ::getuid();
        return result;
    }

    Trash trash_;
    Trash* previous_;
};

} // namespace qs::test
