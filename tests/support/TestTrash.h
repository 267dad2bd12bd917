#pragma once

#include "platform/files/Trash.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <filesystem>
#include <map>
#include <string>

namespace qs::test {

// A home Trash in a temporary folder, installed as the process's Trash while it lives.
class TestTrash {
public:
    TestTrash() : trash_(locations(home_)), previous_(Trash::install(&trash_)) { }
    ~TestTrash() { Trash::install(previous_); }
    TestTrash(const TestTrash&) = delete;
    TestTrash& operator=(const TestTrash&) = delete;

    std::string folder() const { return home_ / "Trash"; }
    std::string files() const { return home_ / "Trash/files"; }
    std::string info() const { return home_ / "Trash/info"; }
    // The items in the Trash (name → is a folder); none before the first one arrives.
    std::map<std::string, bool> items() const
    {
        return std::filesystem::exists(files()) ? folderEntries(files()) : std::map<std::string, bool> {};
    }
    size_t count() const { return items().size(); }

private:
    static TrashLocations locations(const TempDir& home)
    {
        TrashLocations result = TrashLocations::standard();
        result.homeTrash = FileURL::fromPath(home / "Trash", true);
        return result;
    }
    TempDir home_;
    Trash trash_;
    Trash* previous_;
};

} // namespace qs::test
