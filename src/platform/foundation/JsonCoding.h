#pragma once

#include "platform/foundation/FileURL.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace qs {

// How our stored JSON writes the values that JSON has no type for, and strict readers for
// records that must be read whole or not at all. Dates are seconds since 2001-01-01 UTC as a
// number, UUIDs upper-case text, file URLs their absoluteString() text, and integers stay
// exact over the full 64 bits (signed and unsigned).
namespace JsonCoding {

using Json = nlohmann::json;

// Thrown by the require* readers; the message names the key and what was wrong.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses UTF-8 JSON text; nothing when it is not well-formed.
std::optional<Json> parse(const QByteArray& text);
std::optional<Json> parse(const std::string& text);
// Compact UTF-8 text. Strings that are not valid UTF-8 get replacement characters rather than
// failing the whole document.
std::string serialize(const Json& value);

Json encodeDate(double secondsSince2001);
std::optional<double> decodeDate(const Json& value);

Json encodeUUID(const QUuid& uuid);
// Accepts either case, with or without braces; nothing for anything else or the null UUID text.
std::optional<QUuid> decodeUUID(const Json& value);

Json encodeURL(const FileURL& url);
std::optional<FileURL> decodeURL(const Json& value);

Json encodeString(const QString& text);
std::optional<QString> decodeString(const Json& value);

// Integers: a JSON number without fraction or exponent that fits the type.
std::optional<int64_t> decodeInt64(const Json& value);
std::optional<uint64_t> decodeUInt64(const Json& value);
// Any JSON number, as a double.
std::optional<double> decodeDouble(const Json& value);
std::optional<bool> decodeBool(const Json& value);

// Strict readers of one member of a JSON object. requireObject checks that value is an object.
const Json& requireObject(const Json& value, const char* what);
const Json& requireMember(const Json& object, const char* key);
// The member when present (null counts as present and is then the caller's business).
const Json* optionalMember(const Json& object, const char* key);
bool requireBool(const Json& object, const char* key);
int64_t requireInt64(const Json& object, const char* key);
double requireDouble(const Json& object, const char* key);
QString requireString(const Json& object, const char* key);
const Json& requireArray(const Json& object, const char* key);
// A file URL member: absent or null gives nothing (optionalURL) or a DecodingError
// (requireURL); anything that is not a file URL's text is a DecodingError.
std::optional<FileURL> optionalURL(const Json& object, const char* key);
FileURL requireURL(const Json& object, const char* key);
QUuid requireUUID(const Json& object, const char* key);

} // namespace JsonCoding
} // namespace qs
