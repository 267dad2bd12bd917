#pragma once

namespace qs {

// Where a drag hovers over the sidebar, in the sidebar's own terms.
struct SidebarDropProposal {
    enum class Target { favoritesTitle, favoriteRow, other };
    Target target = Target::other;
    // For the title: the gap (0 ... count) or -1 for the title itself. For a favourite row:
    // the first favourite with the row's URL, -1 when none has it any more.
    int index = -1;
};

struct SidebarDropDecision {
    enum class Operation { none, move, copy };
    Operation operation = Operation::none;
    // The drop lands on the "Favorites" title at this child index (-1: the title itself).
    int childIndex = -1;
    friend bool operator==(const SidebarDropDecision&, const SidebarDropDecision&) = default;
};

// The sidebar takes drops only to reorder favourites (a drag from this sidebar: move, to a
// gap) or to add them (from anywhere else: copy, onto the title). Nothing is taken without
// file URLs.
SidebarDropDecision decideSidebarDrop(bool carriesFileURLs, bool fromThisSidebar, const SidebarDropProposal& proposal);

} // namespace qs
