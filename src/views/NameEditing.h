#pragma once

#include <QString>

#include <optional>

namespace qs {

// Renaming a name in place.
namespace NameEditing {

// How many UTF-16 code units from the start to select when editing starts: the name without
// its extension ("report.final" of "report.final.pdf"); a name without an extension whole.
int baseNameLength(const QString& name);

// The name the editor's text commits: the text trimmed of white space and line breaks at both
// ends; nothing when that is empty or equal to the name shown before editing.
std::optional<QString> committedName(const QString& edited, const QString& original);

} // namespace NameEditing

} // namespace qs
