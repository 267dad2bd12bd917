#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <variant>

namespace qs {

// A typed search (term, criterion, scope). The search subsystem owns this type and fills
// in its fields; until then it carries the term alone, enough for a pane to tell two
// searches apart.
struct SearchQuery {
    QString term;
    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

// A saved search (a tag, a smart-folder file or Shared). The search subsystem owns this
// type and fills in its cases; until then it carries an identifying text.
struct SavedSearch {
    QString identifier;
    friend bool operator==(const SavedSearch&, const SavedSearch&) = default;
};

// What a pane shows: a folder, a saved search, a search or Recents. Equal when the cases
// and their payloads are equal.
class Location {
public:
    enum class Kind { folder, saved, search, recents };

    static Location folder(FileURL url) { return Location(Payload(std::in_place_index<0>, std::move(url))); }
    static Location saved(SavedSearch search) { return Location(Payload(std::in_place_index<1>, std::move(search))); }
    static Location search(SearchQuery query) { return Location(Payload(std::in_place_index<2>, std::move(query))); }
    static Location recents() { return Location(Payload(std::in_place_index<3>)); }

    Kind kind() const { return Kind(payload_.index()); }
    // The payload of the matching case; nullptr for any other case.
    const FileURL* folderURL() const { return std::get_if<0>(&payload_); }
    const SavedSearch* savedSearch() const { return std::get_if<1>(&payload_); }
    const SearchQuery* searchQuery() const { return std::get_if<2>(&payload_); }

    friend bool operator==(const Location&, const Location&) = default;

private:
    using Payload = std::variant<FileURL, SavedSearch, SearchQuery, std::monostate>;
    explicit Location(Payload payload) : payload_(std::move(payload)) { }
    Payload payload_;
};

} // namespace qs
