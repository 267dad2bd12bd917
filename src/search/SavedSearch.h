#pragma once

#include <QString>

namespace qs {

// A saved search shown in a pane: a tag, a smart-folder file or Shared. For now it carries
// only the name the pane shows; the search subsystem gives it its query.
struct SavedSearch {
    QString name;
    friend bool operator==(const SavedSearch&, const SavedSearch&) = default;
};

} // namespace qs
