#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/spotlight/MetadataPredicate.h"

#include <QString>

#include <variant>

namespace qs {

// A typed search: the term, what is matched and where. Equal when all three are equal.
struct SearchQuery {
    // What is matched: items of a kind (the term is not used), names or contents.
    class Criterion {
    public:
        struct Kind {
            QString label;       // shown, e.g. "Images"
            QString contentType; // the type every result conforms to, e.g. "public.image"
            friend bool operator==(const Kind&, const Kind&) = default;
        };
        struct Name {
            friend bool operator==(const Name&, const Name&) = default;
        };
        struct Contents {
            friend bool operator==(const Contents&, const Contents&) = default;
        };

        static Criterion kind(QString label, QString contentType) { return Criterion(Kind {std::move(label), std::move(contentType)}); }
        static Criterion name() { return Criterion(Name {}); }
        static Criterion contents() { return Criterion(Contents {}); }

        const Kind* kindCase() const { return std::get_if<Kind>(&value_); }
        bool isName() const { return std::holds_alternative<Name>(value_); }
        bool isContents() const { return std::holds_alternative<Contents>(value_); }
        friend bool operator==(const Criterion&, const Criterion&) = default;

    private:
        explicit Criterion(std::variant<Kind, Name, Contents> value) : value_(std::move(value)) { }
        std::variant<Kind, Name, Contents> value_;
    };

    // Where: a folder and everything below it, or the whole computer.
    class Scope {
    public:
        static Scope folder(FileURL url) { return Scope(std::move(url)); }
        static Scope everywhere() { return Scope(std::nullopt); }
        const FileURL* folderURL() const { return url_ ? &*url_ : nullptr; }
        bool isEverywhere() const { return !url_; }
        friend bool operator==(const Scope&, const Scope&) = default;

    private:
        explicit Scope(std::optional<FileURL> url) : url_(std::move(url)) { }
        std::optional<FileURL> url_;
    };

    QString term;
    Criterion criterion = Criterion::name();
    Scope scope = Scope::everywhere();

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;

    // The query's predicate; the term is passed as a value, never spliced into query text.
    MetadataPredicate predicate() const;
    // "Name contains “term”", "Contents contain “term”", or the kind's label.
    QString criterionDescription() const;
    // The criterion, " — ", and "This Computer" or the scope folder's display name.
    QString description() const;
    // What the scope says: "This Computer" or the folder's display name.
    QString scopeDescription() const;
    // The pane's title: "Search: " and the kind's label, or the term.
    QString title() const;
};

} // namespace qs
