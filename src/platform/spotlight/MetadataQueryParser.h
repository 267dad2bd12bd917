#pragma once

#include "platform/spotlight/MetadataPredicate.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qs {

// The metadata query language as smart-folder files store it:
//
//   query      := or
//   or         := and ("||" and)*
//   and        := unary ("&&" unary)*
//   unary      := "!" unary | "(" query ")" | "true" | "false"
//               | "InRange(" attribute "," value "," value ")" | attribute operator value
//   operator   := "=" | "==" | "!=" | "<" | ">" | "<=" | ">="
//   value      := '"' text '"' options | "*" | number | word | time
//   options    := any of the letters c, d, w, t, in any order
//   time       := "$time." ("now" | "today" | "yesterday" | "this_week" | "this_month"
//                 | "this_year") ["(" signed number ")"] | "$time.iso(" date ")"
//
// In quoted text a backslash takes the next character literally (so \" is a quote and \* a
// star that is no wildcard); an unescaped * is a wildcard. Blanks, tabs and line breaks may
// stand between any two tokens. Attribute names the engine does not know parse and match
// nothing. Queries longer than maxLength characters or nested deeper than maxDepth are
// refused, so hostile input never exhausts the stack. Pure; thread-safe.
namespace MetadataQueryParser {

// Far beyond any query a person writes or the platform stores.
inline constexpr qsizetype maxLength = 64 * 1024;
inline constexpr int maxDepth = 64;

// The predicate of the query; nothing when the text is not a query. `now` fixes $time values.
std::optional<MetadataPredicate> parse(const QString& query, const QDateTime& now = QDateTime::currentDateTime());
// Whether a query can be made from the text (the parse succeeds).
bool validate(const QString& query);

} // namespace MetadataQueryParser
} // namespace qs
