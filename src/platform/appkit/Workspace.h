#pragma once

#include "platform/foundation/FileURL.h"

#include <vector>

namespace qs {

// The desktop's way of opening an item with the application that handles it. Tests install
// a fake that records what would have been opened.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the item with its default application; false when the desktop refused.
    virtual bool open(const FileURL& url);

    // The installed workspace.
    static Workspace& shared();
    // Installs a workspace (not owned); null goes back to the desktop's.
    static void install(Workspace* workspace);
};

// Records the items it is asked to open.
class FakeWorkspace : public Workspace {
public:
    bool open(const FileURL& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<FileURL> opened;
};

} // namespace qs
