#pragma once

#include "search/SearchQuery.h"

#include <functional>

namespace qs {

// The drop-down of search suggestions under the toolbar's search field. It offers none yet;
// onCommit is what picking a suggestion runs.
class SearchSuggestionsPanel {
public:
    std::function<void(const SearchQuery&)> onCommit;
    void hide() { }
};

} // namespace qs
