/*
 * Works out what a batch rename would do and marks the rows that cannot go ahead, without moving
 * anything. A first pass gathers the keys of all sources and targets, and a second judges each row
 * against them, asking the existence probe only when the batch itself does not settle the matter.
 * The resulting plan can also be turned round to undo the batch.
 */
#include "operations/BatchRename.h"

#include <unordered_map>
#include <unordered_set>

namespace qs::BatchRename {

namespace {

FileURL targetOf(const FileURL& source, const std::string& newName)
{
    return source.deletingLastPathComponent().appendingPathComponent(newName);
}

bool isValidName(const std::string& name)
{
    try {
        FileMoves::validateName(name);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

// A change of letter case counts as a change; a mere difference in Unicode normalization does not.
std::vector<Row> Plan::changingRows() const
{
    std::vector<Row> changing;
    for (const Row& row : rows)
        if (!sameName(row.newName, row.source.lastPathComponent()))
            changing.push_back(row);
    return changing;
}

Plan plan(const std::vector<FileURL>& sources, const Rule& rule, bool includeExtension, const ExistenceProbe& exists)
{
    const std::vector<std::string> names = newNames(sources, rule, includeExtension);

    std::vector<std::string> sourceKeys;
    std::vector<std::string> targetKeys;
    std::unordered_set<std::string> allSourceKeys;
    std::unordered_set<std::string> changedKeys;
    std::unordered_map<std::string, int> targetCounts;
    // This pass must finish first, because a row can clash with a later one. Keys ignore case, so
    // targets A.txt and a.txt in one folder count as two uses of one name.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sourceKeys.push_back(comparisonKey(sources[i]));
        targetKeys.push_back(comparisonKey(targetOf(sources[i], names[i])));
        allSourceKeys.insert(sourceKeys[i]);
        if (!sameName(names[i], sources[i].lastPathComponent()))
            changedKeys.insert(sourceKeys[i]);
        ++targetCounts[targetKeys[i]];
    }

    Plan result;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& name = names[i];
        std::optional<Problem> problem;
        if (!isValidName(name)) {
            problem = Problem::invalidName();
        } else if (sameName(name, sources[i].lastPathComponent())) {
            // unchanged: never a problem, but its name counted above
        } else if (targetCounts[targetKeys[i]] > 1) {
            problem = Problem::duplicate(name);
        } else if (targetKeys[i] == sourceKeys[i]) {
            // only the letter case changes
        } else if (exists(targetOf(sources[i], name))) {
            // When a becomes b and b becomes a, b exists but is itself leaving, so there is no
            // conflict. This relies on apply() parking every item before placing any.
            const bool movedAwayByThisPlan = allSourceKeys.count(targetKeys[i]) && changedKeys.count(targetKeys[i]);
            if (!movedAwayByThisPlan)
                problem = Problem::exists(name);
        }
        result.rows.push_back({sources[i], name, problem});
    }
    return result;
}

// A row a.txt to b.txt becomes b.txt to a.txt. The disk is not consulted here; apply() checks for
// taken names when placing.
Plan inversePlan(const Plan& plan)
{
    Plan inverse;
    for (const Row& row : plan.changingRows())
        inverse.rows.push_back({targetOf(row.source, row.newName), row.source.lastPathComponent(), std::nullopt});
    return inverse;
}

} // namespace qs::BatchRename
