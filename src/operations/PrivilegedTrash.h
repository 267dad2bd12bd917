#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// An item the Trash refused for lack of permission, with the refusal's text.
struct TrashRefusal {
    FileURL url;
    QString message;
    friend bool operator==(const TrashRefusal&, const TrashRefusal&) = default;
};

// Moves into the user's Trash, with administrator rights, the items the Trash refused for
// lack of permission. The move itself is done by a small helper program started through
// pkexec (polkit asks for an administrator's password every time); it takes an argument
// vector, never a shell, moves only into the calling user's own trash, never replaces and
// never copies. Which items moved is read from the disk afterwards.
namespace PrivilegedTrash {

// One move: an item and its free name directly inside the trash's "files" folder.
using MovePair = std::pair<FileURL, FileURL>;

// What starting the privileged helper gave.
struct HelperRun {
    bool launched = false;
    QString launchError;     // when not launched
    std::string errorOutput; // the helper's (and pkexec's) error output
};

// The way to the helper; tests put a fake in its place.
class Elevator {
public:
    virtual ~Elevator() = default;
    // Runs the helper over the pairs behind a password prompt; blocks until it ended.
    virtual HelperRun run(const std::vector<MovePair>& pairs, const QString& prompt) = 0;

    // pkexec with the installed helper; nullptr: the standard one again. install answers the
    // previous one.
    static Elevator& current();
    static Elevator* install(Elevator* elevator);
};

// The helper's installed place under the configured prefix, which the polkit action names.
extern const char* const helperPath;
inline constexpr const char* pkexecPath = "/usr/bin/pkexec";

struct Outcome {
    std::vector<FileURL> moved;  // sources now in the Trash, in input order
    QStringList problems;        // refusals before the prompt, then at most one line
};

// Moves the refused items into the trash folder (the one holding "files" and "info"). Items
// whose status cannot be read, or that lie on another volume than the trash, are refused
// before the prompt. Never throws; blocks until the prompt was answered and the helper ended.
Outcome trash(const std::vector<TrashRefusal>& items, const FileURL& trashFolder);

// Whether a trash failure calls for administrator rights: EACCES, or the "no permission to
// write" error, on the error or any error beneath it.
bool needsElevation(const Error& error);

// A free name in filesFolder for item: its own name, else "name HH.mm.ss.ext", then
// "name HH.mm.ss 2.ext", ...; paths in reserved are taken. now: seconds since 2001.
FileURL destination(const FileURL& item, const FileURL& filesFolder, double now, const std::set<std::string>& reserved);

QString prompt(const std::vector<MovePair>& pairs);

// The helper's argument vector: source and destination path of every pair.
std::vector<std::string> arguments(const std::vector<MovePair>& pairs);

// The one problem line for the helper's error output, or nothing for a cancelled prompt.
std::optional<QString> problemText(const QString& errorOutput);

} // namespace PrivilegedTrash
} // namespace qs
