#pragma once

#include "platform/foundation/FileURL.h"
#include "search/SavedSearch.h"
#include "search/SearchQuery.h"

#include <variant>

namespace qs {

// What a pane shows: a folder, a saved search, a typed search or Recents. Equal when the
// cases and their payloads are equal.
class Location {
public:
    struct Recents {
        friend bool operator==(const Recents&, const Recents&) = default;
    };
    using Payload = std::variant<FileURL, SavedSearch, SearchQuery, Recents>;
    enum class Kind { folder, saved, search, recents };

    static Location folder(FileURL url) { return Location(Payload(std::move(url))); }
    static Location saved(SavedSearch search) { return Location(Payload(std::move(search))); }
    static Location search(SearchQuery query) { return Location(Payload(std::move(query))); }
    static Location recents() { return Location(Payload(Recents{})); }

    Kind kind() const { return Kind(m_payload.index()); }
    // The payload of the matching case; nullptr for any other case.
    const FileURL* folderURL() const { return std::get_if<FileURL>(&m_payload); }
    const SavedSearch* savedSearch() const { return std::get_if<SavedSearch>(&m_payload); }
    const SearchQuery* searchQuery() const { return std::get_if<SearchQuery>(&m_payload); }

    friend bool operator==(const Location&, const Location&) = default;

private:
    explicit Location(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

} // namespace qs
