/*
 * Prepares a transfer before anything moves: planTransfer picks out the sources whose names clash
 * in the destination folder, collect turns those clashes into one stored choice per source, and
 * function wraps the choices for lookup while the transfer runs. Answers are keyed by source URL,
 * so lookups have to use the normalized URLs that the plan lists.
 */
#include "operations/CollisionAnswers.h"

#include <QString>

#include <set>
#include <string>

namespace qs::FileMoves {

namespace {

std::string resolvedPath(const FileURL& url)
{
    return url.resolvingSymlinks().standardized().path();
}

} // namespace

bool isAlreadyIn(const FileURL& source, const FileURL& folder)
{
    // The last component is dropped before links are resolved, so a source that is itself a link
    // is judged by the folder holding it, not by its target.
    return resolvedPath(source.deletingLastPathComponent()) == resolvedPath(folder);
}

TransferPlan planTransfer(const std::vector<FileURL>& sources, const FileURL& destinationFolder, bool copying)
{
    TransferPlan plan;
    // Names are bytes on Linux: "café" with é as one code point and as e plus a combining accent
    // are two names, so only equal bytes repeat.
    std::set<std::string> seen;
    for (const FileURL& source : normalizedSources(sources)) {
        if (!copying && isAlreadyIn(source, destinationFolder))
            continue;
        const std::string name = source.lastPathComponent();
        const bool repeated = !seen.insert(name).second;
        // A collision stays in the sources as well. Moving /a/x and /b/x into an empty folder
        // lists both as sources and only /b/x as a collision.
        if (repeated || entryExists(destinationFolder.appendingPathComponent(name)))
            plan.collisions.push_back(source);
        plan.sources.push_back(source);
    }
    return plan;
}

std::optional<CollisionAnswers> CollisionAnswers::collect(const std::vector<FileURL>& collisions,
                                                          const FileURL& destinationFolder, const Ask& ask)
{
    CollisionAnswers answers;
    std::optional<CollisionChoice> remembered;
    for (const FileURL& source : collisions) {
        CollisionChoice choice;
        if (remembered) {
            choice = *remembered;
        } else {
            const Answer answer = ask(source, destinationFolder);
            choice = answer.choice;
            if (choice == CollisionChoice::stop)
                return std::nullopt;
            if (answer.applyToAll)
                remembered = choice;
        }
        answers.set(source, choice);
    }
    return answers;
}

CollisionChoice CollisionAnswers::choice(const FileURL& source) const
{
    const auto found = answers_.find(source);
    return found == answers_.end() ? CollisionChoice::reject : found->second;
}

CollisionAnswer CollisionAnswers::function() const
{
    return [answers = *this](const FileURL& source) { return answers.choice(source); };
}

} // namespace qs::FileMoves
