#pragma once

#include <QString>

#include <string>

namespace qs {

// The shell's tilde rule for paths typed by people: a leading "~" alone or before a "/" stands
// for the user's home folder ($HOME, else the account's home), "~name" for that account's home.
// A text without a leading tilde, or naming an account that does not exist, comes back as it
// is. Never throws; touches no file (the account database is read for "~name").
namespace TildeExpansion {

std::string expandingTildeInPath(const std::string& path);
QString expandingTildeInPath(const QString& path);

} // namespace TildeExpansion
} // namespace qs
