// A recursive-descent parser for metadata query strings, with the recursion depth bounded.
#include "platform/spotlight/MetadataQueryParser.h"

#include "platform/files/FileStatus.h"

#include <QTimeZone>

namespace qs::MetadataQueryParser {

namespace {

using Op = MetadataPredicate::Operator;
using Value = MetadataPredicate::Value;

// Turns a query string into a MetadataPredicate in one pass from left to right. All methods share
// the cursor position_, and each one reads its part of the grammar and leaves the cursor behind
// it: parseOr calls parseAnd, which calls parseUnary, which reads a negation, a group, a constant,
// a range or a comparison. Any failure is an empty optional that each caller passes up, so a query
// is accepted whole or not at all. The entry point parse bounds the length first and builds a
// fresh Parser for each query.
class Parser {
public:
    Parser(const QString& text, const QDateTime& now) : text_(text), now_(now) { }

    std::optional<MetadataPredicate> parseQuery()
    {
        // What is left after a complete expression makes the query fail: in "true false" the
        // cursor stops at 5 of 10 characters, so nothing is returned.
        std::optional<MetadataPredicate> result = parseOr(0);
        skipBlanks();
        if (!result || position_ != text_.size())
            return std::nullopt;
        return result;
    }

private:
    // A reference, so the query string must outlive the parser. The time below is a copy, and
    // every time function in one query counts from that same moment.
    const QString& text_;
    QDateTime now_;
    qsizetype position_ = 0;

    bool atEnd() const { return position_ >= text_.size(); }
    // Past the end this gives a null character, which equals none of the tested ones, so callers
    // may look ahead without asking atEnd first.
    QChar peek(qsizetype ahead = 0) const
    {
        return position_ + ahead < text_.size() ? text_[position_ + ahead] : QChar();
    }
    void skipBlanks()
    {
        while (!atEnd() && (peek().isSpace()))
            ++position_;
    }
    // Skips blanks even when the token does not follow. A failed call therefore still moves the
    // cursor to the next visible character, but no further.
    bool consume(QStringView token)
    {
        skipBlanks();
        if (QStringView(text_).mid(position_).startsWith(token)) {
            position_ += token.size();
            return true;
        }
        return false;
    }

    // Being the outer level, "||" binds more loosely than "&&": "a=1 || b=2 && c=3" reads as a=1
    // or (b=2 and c=3). At least one part is read, so an empty string or a dangling "||" fails.
    std::optional<MetadataPredicate> parseOr(int depth)
    {
        std::vector<MetadataPredicate> parts;
        do {
            std::optional<MetadataPredicate> part = parseAnd(depth);
            if (!part)
                return std::nullopt;
            parts.push_back(std::move(*part));
        } while (consume(u"||"));
        return MetadataPredicate::any(std::move(parts));
    }

    std::optional<MetadataPredicate> parseAnd(int depth)
    {
        std::vector<MetadataPredicate> parts;
        do {
            // Parts joined at the same level get the same depth, so a long chain of "&&" does not
            // use up the depth bound; only nesting does.
            std::optional<MetadataPredicate> part = parseUnary(depth + 1);
            if (!part)
                return std::nullopt;
            parts.push_back(std::move(*part));
        } while (consume(u"&&"));
        return MetadataPredicate::all(std::move(parts));
    }

    std::optional<MetadataPredicate> parseUnary(int depth)
    {
        // The bound keeps nested input from exhausting the stack. A "!" adds 1 and a parenthesis
        // adds 2, one here and one in parseAnd: in "((true))" this method runs at depths 1, 3 and
        // 5.
        if (depth > maxDepth)
            return std::nullopt;
        skipBlanks();
        // "!=" is an operator and cannot begin a term, so it is not taken as a negation; it then
        // yields an empty word below and the query fails.
        if (peek() == QLatin1Char('!') && peek(1) != QLatin1Char('=')) {
            ++position_;
            std::optional<MetadataPredicate> part = parseUnary(depth + 1);
            if (!part)
                return std::nullopt;
            return MetadataPredicate::negation(std::move(*part));
        }
        if (consume(u"(")) {
            std::optional<MetadataPredicate> inner = parseOr(depth + 1);
            if (!inner || !consume(u")"))
                return std::nullopt;
            return inner;
        }
        // One star stands for every attribute and two for the text attributes. This must come
        // before readWord, which does not accept a star.
        if (peek() == QLatin1Char('*')) {
            const bool textOnly = peek(1) == QLatin1Char('*');
            position_ += textOnly ? 2 : 1;
            return parseComparison(textOnly ? MetadataAttributes::textAttributes() : MetadataAttributes::everyAttribute());
        }
        const QString word = readWord();
        // Reached at the end of the text or at a character no term can begin with, so an empty
        // query and "()" both fail here.
        if (word.isEmpty())
            return std::nullopt;
        // These words and InRange are matched exactly, with case, and before attribute names; an
        // attribute spelled the same way could not be compared.
        if (word == QLatin1String("true") || word == QLatin1String("false"))
            return MetadataPredicate::constant(word == QLatin1String("true"));
        if (word == QLatin1String("InRange"))
            return parseInRange();
        return parseComparison({MetadataAttributes::fromName(word.toStdString())});
    }

    // An attribute name or an unquoted word value.
    QString readWord()
    {
        skipBlanks();
        const qsizetype start = position_;
        while (!atEnd()) {
            // The set covers names as well as plain numbers, so signs and dots do not end a word:
            // "-5" and "1.5e+3" are each read in one piece. Operators, quotes, commas and
            // parentheses do end it.
            const QChar c = peek();
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-')
                    || c == QLatin1Char(':') || c == QLatin1Char('$') || c == QLatin1Char('+')))
                break;
            ++position_;
        }
        return text_.mid(start, position_ - start);
    }

    std::optional<Op> readOperator()
    {
        skipBlanks();
        // The two-character operators must stand before their first characters. With "<" tried
        // first, "a<=5" would read as less-than and leave "=5" where the value should be.
        static const std::pair<const char16_t*, Op> operators[] = {
            {u"==", Op::equal}, {u"!=", Op::notEqual}, {u"<=", Op::lessOrEqual}, {u">=", Op::greaterOrEqual},
            {u"=", Op::equal}, {u"<", Op::less}, {u">", Op::greater}};
        for (const auto& [token, op] : operators)
            if (consume(token))
                return op;
        return std::nullopt;
    }

    // One comparison, or for a wildcard attribute name one per attribute it stands for: the
    // item passes "=" (and the orderings) when any of them does, and "!=" when none does.
    std::optional<MetadataPredicate> parseComparison(const std::vector<MetadataAttribute>& attributes)
    {
        const std::optional<Op> op = readOperator();
        if (!op)
            return std::nullopt;
        // One set of options gathers the letters in brackets and those after a quoted value, so
        // "==[c]" followed by "x"d folds both case and diacritics.
        MetadataOptions options;
        if (!readBracketedOptions(&options))
            return std::nullopt;
        const std::optional<Value> value = readValue(&options);
        if (!value)
            return std::nullopt;
        // An ordering against "any value" has no meaning, so "a < *" fails the query.
        if (value->kind == Value::Kind::anything && *op != Op::equal && *op != Op::notEqual)
            return std::nullopt;
        // "!= *": the item has no value; every comparison with a missing value fails, so this
        // is the negation of "= *". Over several attributes "!=" is the negation of "=" too.
        const bool negated = *op == Op::notEqual && (value->kind == Value::Kind::anything || attributes.size() > 1);
        // For attributes A and B, "!= x" becomes not (A = x or B = x). A single attribute with a
        // real value keeps its own notEqual, which differs for an item without the attribute:
        // notEqual fails there, while a negated "=" passes.
        std::vector<MetadataPredicate> parts;
        for (MetadataAttribute attribute : attributes)
            parts.push_back(MetadataPredicate::comparison(attribute, negated ? Op::equal : *op, *value, options));
        MetadataPredicate comparison = MetadataPredicate::any(std::move(parts));
        return negated ? MetadataPredicate::negation(std::move(comparison)) : comparison;
    }

    // Comparison options may also follow the operator in brackets ("==[cd]"); they add to the
    // letters after the value.
    bool readBracketedOptions(MetadataOptions* options)
    {
        // The bracket must touch the operator, as no blanks are skipped here. In "== [c]" the
        // bracket is left for readValue, which accepts no such character, and the query fails.
        // Empty brackets are allowed.
        if (peek() != QLatin1Char('['))
            return true;
        ++position_;
        while (readOptionLetter(options))
            ;
        if (peek() != QLatin1Char(']'))
            return false;
        ++position_;
        return true;
    }

    // One of the option letters c, d, w, t (t, for tokenised matching, changes nothing here).
    bool readOptionLetter(MetadataOptions* options)
    {
        // A character that is no option letter is left unread. After a quoted value, "cz" sets c
        // and leaves z, which then fails the query as leftover text.
        const QChar c = peek();
        if (c == QLatin1Char('c'))
            options->caseInsensitive = true;
        else if (c == QLatin1Char('d'))
            options->diacriticInsensitive = true;
        else if (c == QLatin1Char('w'))
            options->wordBased = true;
        else if (c != QLatin1Char('t'))
            return false;
        ++position_;
        return true;
    }

    std::optional<MetadataPredicate> parseInRange()
    {
        if (!consume(u"("))
            return std::nullopt;
        const QString attribute = readWord();
        if (attribute.isEmpty() || !consume(u","))
            return std::nullopt;
        // Option letters after a quoted bound are read so that parsing can go on, but they have no
        // effect on a numeric range.
        MetadataOptions ignored;
        const std::optional<Value> low = readValue(&ignored);
        if (!low || !consume(u","))
            return std::nullopt;
        const std::optional<Value> high = readValue(&ignored);
        if (!high || !consume(u")"))
            return std::nullopt;
        // A bound may be a number, a time function or a number in quotes, such as "10". A star and
        // text that is no number are refused. Without wildcards the text is a single piece, so the
        // first one is all of it.
        const auto number = [](const Value& value) -> std::optional<double> {
            if (value.kind == Value::Kind::number)
                return value.number;
            if (value.kind == Value::Kind::text && !value.text.hasWildcards()) {
                bool ok = false;
                const double parsed = value.text.pieces.value(0).toDouble(&ok);
                if (ok)
                    return parsed;
            }
            return std::nullopt;
        };
        const std::optional<double> from = number(*low);
        const std::optional<double> to = number(*high);
        if (!from || !to)
            return std::nullopt;
        return MetadataPredicate::inRange(MetadataAttributes::fromName(attribute.toStdString()), *from, *to);
    }

    std::optional<Value> readValue(MetadataOptions* options)
    {
        skipBlanks();
        if (peek() == QLatin1Char('"'))
            return readQuoted(options);
        if (peek() == QLatin1Char('*')) {
            ++position_;
            return Value::anything();
        }
        // Must come before readWord, which accepts "$" and would take the start of a time function
        // as plain text.
        if (peek() == QLatin1Char('$'))
            return readTime();
        const QString word = readWord();
        if (word.isEmpty())
            return std::nullopt;
        bool isNumber = false;
        // An unquoted word that reads fully as a number becomes one, so 10 is a number but 10a is
        // text. Quoted values do not come this way: "10" stays text.
        const double number = word.toDouble(&isNumber);
        if (isNumber)
            return Value::ofNumber(number);
        return Value::ofText(MetadataPattern::literal(word));
    }

    std::optional<Value> readQuoted(MetadataOptions* options)
    {
        ++position_; // the opening quote
        // Each star ends a piece, so there is one piece more than there are stars: "a*b" gives a
        // and b, while "*x*" gives an empty piece, x and an empty piece. The empty outer pieces
        // record that the text may begin and end with anything.
        MetadataPattern pattern;
        QString piece;
        bool closed = false;
        while (!atEnd()) {
            const QChar c = text_[position_++];
            // The character after a backslash is taken as it is, so an escaped quote does not
            // close the text and an escaped star is no wildcard. A backslash at the very end
            // fails.
            if (c == QLatin1Char('\\')) {
                if (atEnd())
                    return std::nullopt;
                piece.append(text_[position_++]);
            } else if (c == QLatin1Char('"')) {
                closed = true;
                break;
            } else if (c == QLatin1Char('*')) {
                pattern.pieces.append(piece);
                piece.clear();
            } else {
                piece.append(c);
            }
        }
        // Reaching the end without a closing quote fails the query instead of taking the rest as
        // the value.
        if (!closed)
            return std::nullopt;
        // The last piece is added even when empty; without it, "a*" would look like a plain "a".
        pattern.pieces.append(piece);
        // The letters must follow the closing quote directly, since no blanks are skipped before
        // them.
        while (readOptionLetter(options))
            ;
        return Value::ofText(std::move(pattern));
    }

    static double secondsSince2001(const QDateTime& date)
    {
        // The division is done in floating point, so milliseconds survive as a fraction. Moments
        // before 2001 come out negative.
        return double(date.toMSecsSinceEpoch()) / 1000.0 - secondsFromUnixEpochTo2001;
    }

    // An offset of a time function: a signed whole number with an optional unit letter, as
    // saved searches write them ("-3d", "+1w", "-2"). Without a unit the function's own unit
    // counts (seconds for now, days for today, weeks for this_week, ...).
    struct TimeOffset {
        int amount = 0;
        QChar unit;
    };
    // "-3d" gives -3 and d; "-2" gives -2 and the function's own unit; nothing at all gives 0. A
    // letter alone, an unknown unit or a number too large for int fails.
    static std::optional<TimeOffset> timeOffset(const QString& argument, QChar ownUnit)
    {
        if (argument.isEmpty())
            return TimeOffset {0, ownUnit};
        QString number = argument;
        QChar unit = ownUnit;
        if (const QChar last = number.back(); last.isLetter()) {
            // Case matters here: m is minutes and M is months.
            if (!QStringView(u"smhdwMy").contains(last))
                return std::nullopt;
            unit = last;
            number.chop(1);
        }
        bool ok = false;
        const int amount = number.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        return TimeOffset {amount, unit};
    }

    static QDateTime shifted(const QDateTime& base, const TimeOffset& offset)
    {
        // The factors are applied in 64 bits, as an offset of 1000000h is 3600000000 seconds, more
        // than an int holds. Days, months and years go through the calendar functions because
        // their length varies. The default is y, the one unit left after timeOffset has checked
        // the letter.
        switch (offset.unit.unicode()) {
        case 's': return base.addSecs(offset.amount);
        case 'm': return base.addSecs(qint64(offset.amount) * 60);
        case 'h': return base.addSecs(qint64(offset.amount) * 3600);
        case 'd': return base.addDays(offset.amount);
        case 'w': return base.addDays(qint64(offset.amount) * 7);
        case 'M': return base.addMonths(offset.amount);
        default: return base.addYears(offset.amount);
        }
    }

    // $time.name, $time.name(offset) or $time.iso(date).
    std::optional<Value> readTime()
    {
        if (!consume(u"$time."))
            return std::nullopt;
        const qsizetype start = position_;
        while (!atEnd() && (peek().isLetter() || peek() == QLatin1Char('_')))
            ++position_;
        const QString name = text_.mid(start, position_ - start);
        QString argument;
        if (peek() == QLatin1Char('(')) {
            // The first closing parenthesis ends the argument. The distance counts the opening one
            // too, so at most 63 characters are let through.
            const qsizetype close = text_.indexOf(QLatin1Char(')'), position_);
            if (close < 0 || close - position_ > 64)
                return std::nullopt;
            argument = text_.mid(position_ + 1, close - position_ - 1).trimmed();
            position_ = close + 1;
        }
        if (name == QLatin1String("iso")) {
            // The quotes around the date are optional. A missing argument is an empty string,
            // which is no valid date, so it fails below.
            if (argument.startsWith(QLatin1Char('"')) && argument.endsWith(QLatin1Char('"')) && argument.size() >= 2)
                argument = argument.mid(1, argument.size() - 2);
            const QDateTime date = QDateTime::fromString(argument, Qt::ISODate);
            if (!date.isValid())
                return std::nullopt;
            return Value::ofNumber(secondsSince2001(date));
        }
        const QDate today = now_.date();
        // Days begin at midnight in the time zone of now_, not in UTC.
        const auto startOf = [&](QDate day) { return QDateTime(day, QTime(0, 0), now_.timeZone()); };
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, and the remainder makes Sunday 0, so
        // weeks begin on Sunday: a Wednesday goes back 3 days and a Sunday none.
        const QDate week = today.addDays(-(today.dayOfWeek() % 7));
        const QDate month(today.year(), today.month(), 1);
        const QDate year(today.year(), 1, 1);
        // Each function: the moment it names and the unit of a bare offset.
        const struct {
            const char16_t* name;
            // The moment before any offset is applied. The table is filled on every call because
            // these depend on now_. For example, this_week with the offset -1 starts from the
            // latest Sunday and goes back one week.
            QDateTime base;
            char16_t unit;
        } functions[] = {
            {u"now", now_, u's'},
            {u"today", startOf(today), u'd'},
            {u"yesterday", startOf(today.addDays(-1)), u'd'},
            {u"tomorrow", startOf(today.addDays(1)), u'd'},
            {u"this_week", startOf(week), u'w'},
            {u"next_week", startOf(week.addDays(7)), u'w'},
            {u"this_month", startOf(month), u'M'},
            {u"next_month", startOf(month.addMonths(1)), u'M'},
            {u"this_year", startOf(year), u'y'},
            {u"next_year", startOf(year.addYears(1)), u'y'},
        };
        for (const auto& function : functions) {
            if (name != QStringView(function.name))
                continue;
            const std::optional<TimeOffset> offset = timeOffset(argument, QChar(function.unit));
            if (!offset)
                return std::nullopt;
            return Value::ofNumber(secondsSince2001(shifted(function.base, *offset)));
        }
        // An unknown function name fails the query rather than being read as text.
        return std::nullopt;
    }
};

} // namespace

std::optional<MetadataPredicate> parse(const QString& query, const QDateTime& now)
{
    // Checked before any parsing, so the work on one query is bounded; a query of exactly
    // maxLength characters is still accepted.
    if (query.size() > maxLength)
        return std::nullopt;
    return Parser(query, now).parseQuery();
}

bool validate(const QString& query)
{
    // Does the full parse and drops the predicate, so it accepts the same strings as parse and
    // needs no rules of its own.
    return parse(query).has_value();
}

} // namespace qs::MetadataQueryParser
