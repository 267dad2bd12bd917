#pragma once

#include "operations/FileMoves.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Renaming many items at once: one rule gives every item a new name, the plan finds every
// problem before anything on disk is touched, and apply renames all changing items or none.
//
// apply runs in two phases so that a plan may exchange names or change only letter case:
//   parking  - every changing item moves to a hidden ".quillstack-rename-<UUID>" name in its
//              own folder;
//   placing  - every parked item moves to its new name.
// Any failure rolls back: placed items are parked again, then all go back to their old names.
// Every move refuses to replace what is at its destination, so nothing is ever overwritten;
// an item that cannot be returned keeps its new or temporary name in its own folder.
//
// Before the first move, apply writes the batch's plan (old, working and new name of every
// item) to a journal and flushes it; the plan goes when the batch is settled. A launch after a
// crash finds the plans left behind and brings every item of them to its old or new name.
namespace qs::BatchRename {

enum class CaseStyle { lower, upper, capitalized };

struct FindReplace {
    QString find;
    QString replacement;
    bool caseSensitive = false;
    friend bool operator==(const FindReplace&, const FindReplace&) = default;
};
struct Prefix {
    QString text;
    friend bool operator==(const Prefix&, const Prefix&) = default;
};
struct Suffix {
    QString text;
    friend bool operator==(const Suffix&, const Suffix&) = default;
};
// base, a blank, then start + position, zero-padded to at least digits characters.
struct Sequence {
    QString base;
    std::int64_t start = 1;
    std::int64_t digits = 1;
    friend bool operator==(const Sequence&, const Sequence&) = default;
};
struct ChangeCase {
    CaseStyle style = CaseStyle::lower;
    friend bool operator==(const ChangeCase&, const ChangeCase&) = default;
};

using Rule = std::variant<FindReplace, Prefix, Suffix, Sequence, ChangeCase>;

// Why a row may not be applied.
struct Problem {
    enum class Kind {
        duplicate,   // another row of the plan ends at the same place
        exists,      // an item this plan does not move away already has the name
        invalidName, // the name is no valid file name
    };
    Kind kind = Kind::invalidName;
    std::string name; // the new name; empty for invalidName

    static Problem duplicate(std::string name) { return {Kind::duplicate, std::move(name)}; }
    static Problem exists(std::string name) { return {Kind::exists, std::move(name)}; }
    static Problem invalidName() { return {Kind::invalidName, {}}; }
    friend bool operator==(const Problem&, const Problem&) = default;
};

struct Row {
    FileURL source;
    std::string newName; // the last path component the item is to get
    std::optional<Problem> problem;
    friend bool operator==(const Row&, const Row&) = default;
};

struct Plan {
    std::vector<Row> rows; // one per source, in source order, unchanged rows included

    // The rows whose new name differs from the source's current name, in plan order.
    std::vector<Row> changingRows() const;
    friend bool operator==(const Plan&, const Plan&) = default;
};

struct Outcome {
    std::vector<std::pair<FileURL, FileURL>> renamed; // (from, to): every changing row, or none
    // Empty, or one line: "Nothing was renamed: <why>", then one line per item of notReturned
    // saying where it is.
    QStringList failures;
    bool rolledBack = false; // apply began moving items, failed and undid what it had done
    // Items a roll back could not return to their old names: (old URL, where the item is now,
    // under its new name or a working name), in plan order.
    std::vector<std::pair<FileURL, FileURL>> notReturned;
};

using ExistenceProbe = std::function<bool(const FileURL&)>;

// Hidden names of items parked while apply runs: this prefix and an upper-case UUID.
inline const std::string temporaryNamePrefix = ".quillstack-rename-";

// One new name per URL, in order (position i numbers the sequence rule). Never fails.
std::vector<std::string> newNames(const std::vector<FileURL>& urls, const Rule& rule, bool includeExtension);

// The plan for the sources with every row's problem; probes the disk at most once per row.
Plan plan(const std::vector<FileURL>& sources, const Rule& rule, bool includeExtension,
    const ExistenceProbe& exists = FileMoves::entryExists);

// Renames every changing row or, rolling back, none, keeping the batch's plan in the journal
// folder while it runs (RenamePlans in the data home when none is given). A plan that cannot be
// written refuses the batch before anything moves. Never throws.
Outcome apply(const Plan& plan);
Outcome apply(const Plan& plan, const FileURL& journalFolder);

// Settles the batches a crash cut short, as found in the journal folder, once each: a batch
// whose items have all left their old names is finished, any other is rolled back (and so is
// one that cannot be finished). Plans of running batches, and plans whose folders cannot be
// reached now (a drive that is not mounted), are left for later. One outcome per plan settled,
// oldest first: renamed holds the pairs a finished batch placed, rolledBack tells a roll back,
// and failures name the items left elsewhere than their old or new names. Never throws.
std::vector<Outcome> recoverInterrupted(const FileURL& journalFolder);

// The plan that undoes an applied plan: each changing row from its new name back to its old
// one, in plan order, without problems (it is applied without planning again, so a name taken
// meanwhile is found while placing and the undo rolls back).
Plan inversePlan(const Plan& plan);

// The start number typed for the sequence rule: a decimal integer with an optional "+" or
// "-". Empty or unreadable text, and a number too large for the rule to hold, give 1.
std::int64_t sequenceStart(const QString& text);

// Whether two names are the same text: canonically equivalent Unicode texts are equal; names
// that are not valid UTF-8 compare as bytes.
bool sameName(const std::string& a, const std::string& b);

// The key under which planning compares places: the standardized path, lower-cased, so names
// that differ only in letter case are the same place.
std::string comparisonKey(const FileURL& url);

} // namespace qs::BatchRename
