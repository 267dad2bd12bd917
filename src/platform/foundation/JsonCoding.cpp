/*
 * Converts between JSON and the program's own values in two layers. The decode functions answer
 * nothing when a value has the wrong type or range, and leave the decision to the caller. The
 * require functions look a member up, pass it to the matching decoder and turn a missing or wrong
 * value into a DecodingError that names the key, so a record's reader can run straight through and
 * fail as a whole.
 */
#include "platform/foundation/JsonCoding.h"

#include <limits>

namespace qs::JsonCoding {

std::optional<Json> parse(const QByteArray& text)
{
    // The size is passed along, so a zero byte inside the text does not cut it short.
    return parse(std::string(text.constData(), size_t(text.size())));
}

std::optional<Json> parse(const std::string& text)
{
    // With exceptions off, bad text yields a discarded value. The text "null" is well-formed and
    // gives a JSON null, not an empty optional.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string serialize(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json encodeDate(double secondsSince2001)
{
    // JSON has no NaN or infinity: the library writes them as null, which decodeDate() then
    // refuses.
    return secondsSince2001;
}

std::optional<double> decodeDate(const Json& value)
{
    return decodeDouble(value);
}

Json encodeUUID(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::optional<QUuid> decodeUUID(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(QString::fromStdString(value.get<std::string>()));
    // QUuid answers malformed text with the null UUID, so the two cannot be told apart here and
    // both are refused.
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

Json encodeURL(const FileURL& url)
{
    return url.absoluteString();
}

std::optional<FileURL> decodeURL(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return FileURL::fromAbsoluteString(value.get<std::string>());
}

Json encodeString(const QString& text)
{
    return text.toStdString();
}

std::optional<QString> decodeString(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<int64_t> decodeInt64(const Json& value)
{
    // Unsigned goes first because is_number_integer() is true for unsigned values too. Without
    // this branch 9223372036854775808, one past the signed maximum, would turn negative instead of
    // being refused.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return int64_t(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

std::optional<uint64_t> decodeUInt64(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    // Reached for values stored as signed, such as a plain int set by code: 5 passes, while -1 is
    // refused because the cast would make it 18446744073709551615.
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number < 0)
            return std::nullopt;
        return uint64_t(number);
    }
    return std::nullopt;
}

std::optional<double> decodeDouble(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    // Integers beyond 2^53 may be rounded here; the integer decoders keep them exact.
    return value.get<double>();
}

std::optional<bool> decodeBool(const Json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

const Json& requireObject(const Json& value, const char* what)
{
    // The result is the argument itself, so it lives no longer than the caller's value.
    if (!value.is_object())
        throw DecodingError(std::string(what) + " is not an object");
    return value;
}

const Json& requireMember(const Json& object, const char* key)
{
    // On a value that is not an object find() gives end(), so that case is reported as a missing
    // key.
    auto found = object.find(key);
    if (found == object.end())
        throw DecodingError(std::string("missing key \"") + key + "\"");
    return *found;
}

const Json* optionalMember(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<FileURL> optionalURL(const Json& object, const char* key)
{
    const Json* member = optionalMember(object, key);
    if (!member || member->is_null())
        return std::nullopt;
    const auto url = decodeURL(*member);
    if (!url)
        throw DecodingError(std::string("\"") + key + "\" is not a file URL");
    return url;
}

QUuid requireUUID(const Json& object, const char* key)
{
    const auto id = decodeUUID(requireMember(object, key));
    if (!id)
        throw DecodingError(std::string("\"") + key + "\" is not a UUID");
    return *id;
}

FileURL requireURL(const Json& object, const char* key)
{
    // Text that is no file URL has already thrown inside optionalURL(), so an empty result here
    // means absent or null.
    const auto url = optionalURL(object, key);
    if (!url)
        throw DecodingError(std::string("missing key \"") + key + "\"");
    return *url;
}

namespace {

// Unwraps a decoder's result or throws. A missing key never gets this far, since requireMember()
// throws while the argument is being built.
template <typename T>
T required(const std::optional<T>& value, const char* key, const char* type)
{
    if (!value)
        throw DecodingError(std::string("\"") + key + "\" is not " + type);
    return *value;
}

} // namespace

bool requireBool(const Json& object, const char* key)
{
    return required(decodeBool(requireMember(object, key)), key, "a boolean");
}

int64_t requireInt64(const Json& object, const char* key)
{
    return required(decodeInt64(requireMember(object, key)), key, "an integer");
}

double requireDouble(const Json& object, const char* key)
{
    return required(decodeDouble(requireMember(object, key)), key, "a number");
}

QString requireString(const Json& object, const char* key)
{
    return required(decodeString(requireMember(object, key)), key, "a string");
}

const Json& requireArray(const Json& object, const char* key)
{
    const Json& member = requireMember(object, key);
    if (!member.is_array())
        throw DecodingError(std::string("\"") + key + "\" is not an array");
    return member;
}

} // namespace qs::JsonCoding
