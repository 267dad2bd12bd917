#pragma once

#include "platform/spotlight/MetadataQuery.h"
#include "search/SmartFolder.h"

#include <QString>

#include <variant>

namespace qs {

// A search that is stored or picked rather than typed: a tag, a smart-folder file, or the
// items shared with the user. Equal when the same case has equal payloads.
class SavedSearch {
public:
    struct Tag {
        QString name;
        friend bool operator==(const Tag&, const Tag&) = default;
    };
    struct Shared {
        friend bool operator==(const Shared&, const Shared&) = default;
    };

    SavedSearch() = default;
    static SavedSearch tag(QString name) { return SavedSearch(Tag {std::move(name)}); }
    static SavedSearch file(SmartFolder folder) { return SavedSearch(std::move(folder)); }
    static SavedSearch shared() { return SavedSearch(Shared {}); }

    const Tag* tagCase() const { return std::get_if<Tag>(&value_); }
    const SmartFolder* fileCase() const { return std::get_if<SmartFolder>(&value_); }
    bool isShared() const { return std::holds_alternative<Shared>(value_); }
    friend bool operator==(const SavedSearch&, const SavedSearch&) = default;

    // Tag: items carrying the tag (tag names ignore case); file: the smart folder's
    // predicate; shared: items with a share owner.
    MetadataPredicate predicate() const;
    // Tags and Shared look only in the home folder; a file searches its own places.
    std::vector<MetadataScope> searchScopes() const;
    // What the pane's empty state says when the search finds nothing.
    QString emptyStateText() const;
    // The pane's title: the tag's name, the smart folder's name, or "Shared".
    QString title() const;

private:
    explicit SavedSearch(std::variant<Tag, SmartFolder, Shared> value) : value_(std::move(value)) { }
    std::variant<Tag, SmartFolder, Shared> value_;
};

} // namespace qs
