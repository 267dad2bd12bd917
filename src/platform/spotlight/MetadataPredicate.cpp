// Building and evaluating metadata predicates.
#include "platform/spotlight/MetadataPredicate.h"

#include <algorithm>

namespace qs {

using Node = MetadataPredicate::Node;

namespace {

// The operator table shared by numeric attributes and by text ordering, which passes the sign of a
// string comparison as `actual`. Containment has no meaning between numbers, so it fails whatever
// the operands.
bool compareNumbers(double actual, MetadataPredicate::Operator op, double wanted)
{
    using Op = MetadataPredicate::Operator;
    switch (op) {
    case Op::equal: return actual == wanted;
    case Op::notEqual: return actual != wanted;
    case Op::less: return actual < wanted;
    case Op::greater: return actual > wanted;
    case Op::lessOrEqual: return actual <= wanted;
    case Op::greaterOrEqual: return actual >= wanted;
    case Op::contains: return false;
    }
    return false;
}

// Whether one text value passes the comparison's positive form (= for = and !=).
bool textPasses(const Node& node, const QString& value)
{
    using Op = MetadataPredicate::Operator;
    // The wanted side was folded once when the node was built; the item's value must go through
    // the same options here or the two would not be comparable.
    const QString folded = MetadataText::fold(value, node.options);
    switch (node.op) {
    case Op::equal:
    case Op::notEqual:
        return MetadataText::matches(folded, node.folded, node.options.wordBased);
    case Op::contains:
        return MetadataText::contains(folded, node.folded.pieces.value(0), node.options.wordBased);
    // Ordering operators reduce to the sign of the string comparison: "apple" against "banana"
    // gives a negative order, so `less` tests order < 0 and passes. Wildcards have no role in an
    // ordering, so the pieces are joined back with asterisks and compared as plain characters.
    default: {
        const int order = folded.compare(node.folded.pieces.join(QLatin1Char('*')));
        return compareNumbers(order, node.op, 0);
    }
    }
}

// A text value compared with a numeric attribute: a number written in quotes still counts.
std::optional<double> comparisonNumber(const MetadataPredicate::Value& value)
{
    if (value.kind == MetadataPredicate::Value::Kind::number)
        return value.number;
    // A quoted "10" yields 10, while "abc" fails the conversion and "1*" is turned away for its
    // wildcard; both of these yield nothing.
    if (value.kind == MetadataPredicate::Value::Kind::text && !value.text.hasWildcards()) {
        bool ok = false;
        const double number = value.text.pieces.value(0).toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// Tries the byte comparison on the name first, then asks the item for its values and compares them
// by the type they have: a number if there is one, otherwise the texts. Whatever cannot be
// compared gives false, for `notEqual` too.
bool evaluateComparison(const Node& node, MetadataItem& item)
{
    using Op = MetadataPredicate::Operator;
    if (node.attribute == MetadataAttribute::unknown)
        return false;
    // Only a non-word `contains` on a name carries a needle, so the answer needs no inversion for
    // the operator. A name with a byte beyond ASCII gives no answer here and falls through to the
    // decoded, folded comparison below.
    if (node.nameNeedle)
        if (const std::optional<std::string_view> name = item.nameBytes())
            if (const std::optional<bool> found = node.nameNeedle->foundInAsciiName(*name))
                return *found;
    const std::optional<MetadataValues> values = item.values(node.attribute);
    // An item without the attribute fails every operator, so "tag != Red" does not match an
    // untagged item, whereas the negation of "tag = Red" does.
    if (!values || (values->texts.empty() && !values->number))
        return false;
    // The item is known to have a value by now, so "equals anything" holds and every other
    // operator fails.
    if (node.value.kind == MetadataPredicate::Value::Kind::anything)
        return node.op == Op::equal;
    if (values->number) {
        if (const std::optional<double> wanted = comparisonNumber(node.value))
            return compareNumbers(*values->number, node.op, *wanted);
        // "*" in quotes on a number or date: the item has a value.
        if (node.value.text.hasWildcards() && node.value.text.pieces.join(QString()).isEmpty())
            return node.op == Op::equal;
        // The wanted text is no number, so even `notEqual` fails: a size is not counted as
        // different from "abc".
        return false;
    }
    if (node.value.kind != MetadataPredicate::Value::Kind::text)
        return false;
    // `textPasses` gives the positive form for `notEqual`, and the inversion comes after all
    // values were tried. With tags Red and Blue, "!= Red" finds Red and so fails; inverting per
    // value would let Blue make it pass.
    const bool anyPasses = std::any_of(values->texts.begin(), values->texts.end(),
        [&](const QString& text) { return textPasses(node, text); });
    return node.op == Op::notEqual ? !anyPasses : anyPasses;
}

// Parts are evaluated in order and stop at the first that decides, so a cheap part placed first
// can spare an item from reading a costly attribute. With no parts, `all` is true and `any` is
// false.
bool evaluateNode(const Node& node, MetadataItem& item)
{
    switch (node.kind) {
    case Node::Kind::constant:
        return node.constantValue;
    case Node::Kind::comparison:
        return evaluateComparison(node, item);
    // Both bounds belong to the range: 10 to 20 accepts 10 and 20. An item with no number under
    // the attribute is outside every range.
    case Node::Kind::inRange: {
        const std::optional<MetadataValues> values = item.values(node.attribute);
        return values && values->number && *values->number >= node.low && *values->number <= node.high;
    }
    case Node::Kind::all:
        return std::all_of(node.parts.begin(), node.parts.end(), [&](const MetadataPredicate& part) { return part.evaluate(item); });
    case Node::Kind::any:
        return std::any_of(node.parts.begin(), node.parts.end(), [&](const MetadataPredicate& part) { return part.evaluate(item); });
    case Node::Kind::negation:
        return !node.parts.front().evaluate(item);
    }
    return false;
}

} // namespace

// A default predicate matches nothing, yet still holds a node, which the methods below dereference
// without checking.
MetadataPredicate::MetadataPredicate() : MetadataPredicate(constant(false)) { }

MetadataPredicate MetadataPredicate::constant(bool value)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::constant;
    node->constantValue = value;
    return MetadataPredicate(std::move(node));
}

// Does the work that depends only on the wanted value once, so that evaluating many items repeats
// none of it: folding the text and, where possible, preparing the name needle.
MetadataPredicate MetadataPredicate::comparison(MetadataAttribute attribute, Operator op, Value value, MetadataOptions options)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::comparison;
    node->attribute = attribute;
    node->op = op;
    node->options = options;
    node->folded = MetadataText::fold(value.text, options);
    const bool onName = attribute == MetadataAttribute::fsName || attribute == MetadataAttribute::displayName;
    // The needle must give the same answer as the full comparison for ASCII names. Byte search
    // knows nothing of word boundaries, and more than one piece means a wildcard, so both are left
    // to the folded comparison.
    if (onName && op == Operator::contains && !options.wordBased && node->folded.pieces.size() == 1) {
        const QString& term = node->folded.pieces.front();
        const bool ascii = std::all_of(term.begin(), term.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            node->nameNeedle = MetadataNameNeedle {term.toStdString(), options.caseInsensitive};
    }
    // Moved only now, because the folding above still reads the value's text.
    node->value = std::move(value);
    return MetadataPredicate(std::move(node));
}

MetadataPredicate MetadataPredicate::contains(MetadataAttribute attribute, const QString& term, MetadataOptions options)
{
    return comparison(attribute, Operator::contains, Value::ofText(MetadataPattern::literal(term)), options);
}

MetadataPredicate MetadataPredicate::equals(MetadataAttribute attribute, const QString& text, MetadataOptions options)
{
    return comparison(attribute, Operator::equal, Value::ofText(MetadataPattern::literal(text)), options);
}

MetadataPredicate MetadataPredicate::inRange(MetadataAttribute attribute, double low, double high)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::inRange;
    node->attribute = attribute;
    node->low = low;
    node->high = high;
    return MetadataPredicate(std::move(node));
}

MetadataPredicate MetadataPredicate::all(std::vector<MetadataPredicate> parts)
{
    // A lone part stands for itself, which keeps the tree flat and lets a one-part conjunction
    // compare equal to the part.
    if (parts.size() == 1)
        return parts.front();
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::all;
    node->parts = std::move(parts);
    return MetadataPredicate(std::move(node));
}

MetadataPredicate MetadataPredicate::any(std::vector<MetadataPredicate> parts)
{
    if (parts.size() == 1)
        return parts.front();
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::any;
    node->parts = std::move(parts);
    return MetadataPredicate(std::move(node));
}

// The node holds exactly one part, which evaluation relies on when it takes the front one.
MetadataPredicate MetadataPredicate::negation(MetadataPredicate part)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::negation;
    node->parts.push_back(std::move(part));
    return MetadataPredicate(std::move(node));
}

bool MetadataPredicate::evaluate(MetadataItem& item) const
{
    return evaluateNode(*node_, item);
}

// Looks at the top node only: a conjunction containing a false constant is not recognised, so a
// false result does not promise that something can match.
bool MetadataPredicate::isAlwaysFalse() const
{
    return node_->kind == Node::Kind::constant && !node_->constantValue;
}

// Whether an item can match only by having the attribute. "size > 10 and tag = Red" requires the
// tags, but "size > 10 or tag = Red" does not, since size alone may satisfy it.
bool MetadataPredicate::requiresAttribute(MetadataAttribute attribute) const
{
    switch (node_->kind) {
    case Node::Kind::comparison:
        return node_->attribute == attribute;
    case Node::Kind::inRange:
        return node_->attribute == attribute;
    case Node::Kind::all:
        // One requiring part is enough, as all of them must pass.
        return std::any_of(node_->parts.begin(), node_->parts.end(),
            [&](const MetadataPredicate& part) { return part.requiresAttribute(attribute); });
    case Node::Kind::any:
        // Each alternative must require it. The emptiness check is needed because `all_of` is true
        // for no parts.
        return !node_->parts.empty() && std::all_of(node_->parts.begin(), node_->parts.end(),
            [&](const MetadataPredicate& part) { return part.requiresAttribute(attribute); });
    // A false constant matches no item, so the claim holds for it trivially; a true one matches
    // items without the attribute.
    case Node::Kind::constant:
        return !node_->constantValue;
    // A negated comparison passes precisely for items that lack the attribute.
    case Node::Kind::negation:
        return false;
    }
    return false;
}

// Collects from the whole tree, negated parts included, each attribute once and in order of first
// appearance.
std::vector<MetadataAttribute> MetadataPredicate::attributes() const
{
    std::vector<MetadataAttribute> found;
    if (node_->kind == Node::Kind::comparison || node_->kind == Node::Kind::inRange)
        found.push_back(node_->attribute);
    for (const MetadataPredicate& part : node_->parts)
        for (MetadataAttribute attribute : part.attributes())
            if (std::find(found.begin(), found.end(), attribute) == found.end())
                found.push_back(attribute);
    return found;
}

// Gives a condition that is necessary but not sufficient: a name the needle rules out cannot
// match, while one it lets through must still be evaluated.
std::optional<MetadataNameNeedle> MetadataPredicate::requiredNameNeedle() const
{
    switch (node_->kind) {
    case Node::Kind::comparison:
        // An empty term is in every name: it holds nothing back.
        if (node_->nameNeedle && !node_->nameNeedle->bytes.empty())
            return node_->nameNeedle;
        return std::nullopt;
    case Node::Kind::all: {
        // Every part must pass: any part's needle holds for the whole; the longest passes over most.
        std::optional<MetadataNameNeedle> longest;
        // The comparison is strict, so of two needles of equal length the earlier stays. "ab" and
        // "report" together give "report".
        for (const MetadataPredicate& part : node_->parts)
            if (std::optional<MetadataNameNeedle> needle = part.requiredNameNeedle())
                if (!longest || needle->bytes.size() > longest->bytes.size())
                    longest = std::move(needle);
        return longest;
    }
    // One alternative of an `any` may match without the other's needle, and a negation accepts the
    // very names that lack it, so neither yields one.
    default:
        return std::nullopt;
    }
}

// Compares structure, not meaning: the same parts in another order are unequal. The folded text
// and the needle are left out because they derive from the fields compared here.
bool operator==(const MetadataPredicate& a, const MetadataPredicate& b)
{
    if (a.node_ == b.node_)
        return true;
    const Node& x = *a.node_;
    const Node& y = *b.node_;
    return x.kind == y.kind && x.constantValue == y.constantValue && x.attribute == y.attribute && x.op == y.op
        && x.value == y.value && x.options == y.options && x.low == y.low && x.high == y.high && x.parts == y.parts;
}

} // namespace qs
