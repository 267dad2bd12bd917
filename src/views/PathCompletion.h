#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// The proposals for a path being typed: the entries of the typed folder whose names begin with
// the typed fragment, folders first, at most 50. Positions are UTF-16 units of the text, as the
// field counts them.
//
// Listing the folder and telling folders from files costs a read of the folder and, for links,
// a stat per entry: that happens once per folder (readFolder, in the background), and each
// keystroke only filters the folder's prepared entries (entries, on the main thread), which
// are kept in their final order so that the first 50 matches are the answer.
namespace PathCompletion {

// At most this many proposals: a longer list helps nobody pick and costs a popup's layout.
inline constexpr int proposalLimit = 50;

struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
};

// What one completion asks for: the folder to list as typed (bytes; a tilde or a relative path
// is resolved by folderPath, off the main thread), the fragment that names must begin with,
// and the text kept before each proposed name.
struct Request {
    std::string folder;
    QString fragment;
    QString leadIn;
    friend bool operator==(const Request&, const Request&) = default;
};

// One entry of a folder, prepared for matching.
struct Entry {
    QString name;
    QString lowerName;
    bool isDirectory = false;
    // The name's own bytes: the shown name of one that is not valid UTF-8 does not lead back.
    std::string bytes;
};

// A folder's entries in proposal order: folders first, then by the localized standard order
// of their names (stable over the listing's own order).
struct FolderEntries {
    std::string folder; // as it was asked for
    std::vector<Entry> entries;
};

// The range completion works on: from just after the last "/" before the caret (the start of
// the text without one) up to the caret, which is clamped to the text.
Range rangeForUserCompletion(const QString& text, qsizetype caret);

// The request for the text and the range being completed; nothing when the range lies outside
// the text or the typed path has no "/" (a bare name, a lone tilde).
std::optional<Request> request(const QString& text, Range range);

// The folder a typed folder names: a leading tilde expanded (which may ask the account
// database for "~name", so never on the main thread), a relative path taken inside `base`,
// the folder the pane shows. Nothing for a relative path without a base.
std::optional<std::string> folderPath(const std::string& typedFolder, const FileURL& base);

// Reads the folder's names (with the applications overlay merged in) and which of them are
// folders (links followed, overlay entries taken from the overlay). Nothing when the folder
// cannot be read. Reads the disk: never on the main thread.
std::optional<FolderEntries> readFolder(const std::string& folder);

// The entries matching the fragment, in order, at most proposalLimit: hidden names only when
// the fragment begins with "."; the prefix is compared in lower case. No disk access.
std::vector<const Entry*> matches(const FolderEntries& folder, const QString& fragment);
// The names of those entries.
QStringList entries(const FolderEntries& folder, const QString& fragment);

// Each proposal in full: the request's lead-in followed by a matching name.
QStringList proposals(const Request& request, const FolderEntries& folder);

// request, folderPath, readFolder and proposals in one call (reads the disk). Never throws;
// empty when there is nothing to offer.
QStringList completions(const QString& text, Range range, const FileURL& base = FileURL());

} // namespace PathCompletion
} // namespace qs
