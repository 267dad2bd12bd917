#pragma once

#include "platform/spotlight/MetadataItem.h"
#include "platform/spotlight/MetadataNameNeedle.h"
#include "platform/spotlight/MetadataText.h"

#include <QString>

#include <memory>
#include <vector>

namespace qs {

// A condition on metadata items: comparisons of one attribute with a value, joined by and,
// or and not. Built either by the builders below, which take the value as a value (a term
// is never spliced into query text, so a term holding quotes or operators stays a term), or
// by MetadataQueryParser from a query string. Immutable and cheap to copy; evaluated on any
// thread.
//
// Semantics: an item without a value of the attribute fails every comparison on it (also !=);
// a list attribute (tags, type tree) passes = when any of its values does and != when none
// does. Text compares after folding by the options; `=` matches the value whole, with `*`
// standing for any run of characters; numbers and dates compare as numbers.
class MetadataPredicate {
public:
    enum class Operator { equal, notEqual, less, greater, lessOrEqual, greaterOrEqual, contains };

    // A comparison's value: text (possibly with wildcards), a number (dates too), or "*"
    // unquoted (any value: the item has the attribute).
    struct Value {
        enum class Kind { text, number, anything };
        Kind kind = Kind::anything;
        MetadataPattern text;
        double number = 0;

        static Value ofText(MetadataPattern pattern) { return {Kind::text, std::move(pattern), 0}; }
        static Value ofNumber(double number) { return {Kind::number, {}, number}; }
        static Value anything() { return {}; }
        friend bool operator==(const Value&, const Value&) = default;
    };

    // The predicate that matches nothing.
    MetadataPredicate();

    static MetadataPredicate constant(bool value);
    // attribute op value; with Operator::contains the text is one literal piece.
    static MetadataPredicate comparison(MetadataAttribute attribute, Operator op, Value value,
        MetadataOptions options = {});
    // The attribute contains the term, literally (no wildcards).
    static MetadataPredicate contains(MetadataAttribute attribute, const QString& term, MetadataOptions options);
    // The attribute equals the text, literally (no wildcards).
    static MetadataPredicate equals(MetadataAttribute attribute, const QString& text, MetadataOptions options = {});
    // low <= attribute <= high, as numbers.
    static MetadataPredicate inRange(MetadataAttribute attribute, double low, double high);
    static MetadataPredicate all(std::vector<MetadataPredicate> parts);
    static MetadataPredicate any(std::vector<MetadataPredicate> parts);
    static MetadataPredicate negation(MetadataPredicate part);

    bool evaluate(MetadataItem& item) const;
    // Whether this is the constant false predicate (nothing can match).
    bool isAlwaysFalse() const;
    // Whether every item this predicate matches necessarily has a value of the attribute: the
    // engine then needs to look only at items that have one (Recents: the recently used ones).
    bool requiresAttribute(MetadataAttribute attribute) const;
    // Every attribute the predicate reads.
    std::vector<MetadataAttribute> attributes() const;
    // ASCII bytes the name of every item this predicate matches holds, when that name is ASCII
    // and the item gives its bytes (nameBytes): a search may pass over the other such items
    // without evaluating the predicate. Nothing when the predicate promises no such bytes.
    std::optional<MetadataNameNeedle> requiredNameNeedle() const;

    friend bool operator==(const MetadataPredicate& a, const MetadataPredicate& b);

    struct Node;

private:
    explicit MetadataPredicate(std::shared_ptr<const Node> node) : node_(std::move(node)) { }
    std::shared_ptr<const Node> node_;
};

struct MetadataPredicate::Node {
    enum class Kind { constant, comparison, inRange, all, any, negation };
    Kind kind = Kind::constant;
    bool constantValue = false;
    MetadataAttribute attribute = MetadataAttribute::unknown;
    Operator op = Operator::equal;
    Value value;
    MetadataOptions options;
    MetadataPattern folded; // the text value as the options fold it, made once
    // For `contains` on a name with an ASCII term: the term's bytes (lower case under c).
    std::optional<MetadataNameNeedle> nameNeedle;
    double low = 0;
    double high = 0;
    std::vector<MetadataPredicate> parts;
};

} // namespace qs
