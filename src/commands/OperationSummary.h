#pragma once

#include "operations/FileMoves+Transfer.h"

#include <QString>

#include <optional>

// The texts of the sheet shown after a copy, a move or a duplicate when something did not
// plainly go through: what was skipped, what failed, what was never attempted and any notes.
// Pure: no state, no interface, no file access.
namespace qs::OperationSummary {

struct Report {
    QString title; // the alert's message text
    QString body;  // the alert's informative text

    friend bool operator==(const Report&, const Report&) = default;
};

// The report of a finished transfer, with the command's past-tense verb ("Copied", "Moved",
// "Duplicated"); nothing when every item went through without notes. Lists of names show
// at most nameLimit names; failure and note lines are never cut, as they carry the reason.
std::optional<Report> report(const FileMoves::Result& result, const QString& pastTense, int nameLimit);

} // namespace qs::OperationSummary
