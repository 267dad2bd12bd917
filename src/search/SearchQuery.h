#pragma once

#include <QString>

namespace qs {

// A typed search: the term the user entered.
struct SearchQuery {
    QString term;
    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

} // namespace qs
