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
    // The Trash lives in home/under/Trash; none of those folders exists yet.
    explicit TestTrash(std::string under = {}) : under_(std::move(under)), trash_(locations(home_, under_)), previous_(Trash::install(&trash_)) { }
    ~TestTrash() { Trash::install(previous_); }
    TestTrash(const TestTrash&) = delete;
    TestTrash& operator=(const TestTrash&) = delete;

    std::string folder() const { return trashPath(home_, under_); }
    std::string files() const { return folder() + "/files"; }
    std::string info() const { return folder() + "/info"; }
    // The items in the Trash (name → is a folder); none before the first one arrives.
    std::map<std::string, bool> items() const
    {
        return std::filesystem::exists(files()) ? folderEntries(files()) : std::map<std::string, bool> {};
    }
    size_t count() const { return items().size(); }

private:
    static std::string trashPath(const TempDir& home, const std::string& under)
    {
        return home / (under.empty() ? std::string("Trash") : under + "/Trash");
    }
    static TrashLocations locations(const TempDir& home, const std::string& under)
    {
        TrashLocations result = TrashLocations::standard();
        result.homeTrash = FileURL::fromPath(trashPath(home, under), true);
        return result;
    }
    TempDir home_;
    std::string under_;
    Trash trash_;
    Trash* previous_;
};

} // namespace qs::test
