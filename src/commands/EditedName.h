#pragma once

#include <QString>

#include <optional>
#include <string>

// A file name edited as text and written back as bytes. Linux names need not be UTF-8: a name
// is shown with U+FFFD for each byte that is not, and writing the edited text as UTF-8 would
// turn every such byte into EF BF BD. The edit is mapped back instead: what the user left
// untouched at the start and at the end of the shown name keeps its original bytes, and only
// the text in between is written as UTF-8.
namespace qs::EditedName {

// The bytes for the edited text of a name whose original bytes are given (shown as
// QString::fromUtf8 of them). Nothing when the edit touches a byte that has no text form (a
// replacement character lies in the changed part): the name cannot be written as edited.
std::optional<std::string> bytes(const std::string& original, const QString& edited);

} // namespace qs::EditedName
