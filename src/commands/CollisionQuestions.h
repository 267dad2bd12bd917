#pragma once

#include "operations/CollisionAnswers.h"
#include "platform/foundation/FileURL.h"

#include <functional>
#include <optional>
#include <vector>

// The collision questions of one transfer, asked one after another before the engine starts.
// Each question is a sheet that answers later, on the main thread, so the questions form a
// chain of completions rather than a loop that waits: the main thread never blocks on a sheet.
namespace qs::CollisionQuestions {

using Answer = FileMoves::CollisionAnswers::Answer;
// Shows one question (the colliding source and the destination folder) and calls answered
// once, now or later.
using Ask = std::function<void(const FileURL& source, const FileURL& destinationFolder,
                               std::function<void(const Answer&)> answered)>;
// The answers of every collision, or nothing when one was answered stop.
using Done = std::function<void(std::optional<FileMoves::CollisionAnswers>)>;

// Asks the collisions in order. An answer with applyToAll answers every later collision
// without a question; stop ends the questions at once. done runs exactly once, and at once
// when there is nothing to ask.
void ask(std::vector<FileURL> collisions, FileURL destinationFolder, Ask ask, Done done);

} // namespace qs::CollisionQuestions
