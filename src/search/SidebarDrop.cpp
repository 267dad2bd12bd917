/*
 * Decides a drop by early exits: unusable drags first, then foreign ones, then reorders.
 */
#include "search/SidebarDrop.h"

namespace qs {

SidebarDropDecision decideSidebarDrop(
    bool carriesFileURLs, bool fromThisSidebar, const SidebarDropProposal& proposal)
{
    using Target = SidebarDropProposal::Target;
    using Operation = SidebarDropDecision::Operation;
    if (!carriesFileURLs || proposal.target == Target::other)
        return {};
    if (!fromThisSidebar)
        return {Operation::copy, -1};
    // Without a gap, -1, there is no place to move to.
    if (proposal.index < 0)
        return {};
    return {Operation::move, proposal.index};
}

} // namespace qs
