/*
 * Converts typed settings values to JSON and back, wrapping each value in a one-member object
 * whose member name gives its kind. Writing picks the name by the variant's index, and reading
 * turns the name's position in the table back into a kind, so the table, DefaultsKind and the
 * variant's alternatives must keep one order. Collections recurse: every element carries its own
 * wrapper and passes through the same two conversions. A malformed form reads as nothing.
 */
#include "platform/foundation/DefaultsValue.h"

#include "platform/foundation/JsonCoding.h"

#include <cmath>

namespace qs {

using JsonCoding::Json;

namespace {

// The name each kind has in the stored JSON, indexed by DefaultsKind.
constexpr const char* kindNames[] = {"bool", "integer", "double", "string", "data", "date", "array", "dictionary"};

// JSON numbers cannot say NaN or infinity; those doubles are written as text.
Json encodeDouble(double value)
{
    if (std::isfinite(value))
        return value;
    if (std::isnan(value))
        return "nan";
    return value > 0 ? "inf" : "-inf";
}

// Whole numbers are accepted too, so a payload of 2 reads as 2.0. Text other than the three
// spellings encodeDouble writes gives nothing.
std::optional<double> decodeDouble(const Json& json)
{
    if (json.is_number())
        return json.get<double>();
    if (json == "nan")
        return std::nan("");
    if (json == "inf")
        return HUGE_VAL;
    if (json == "-inf")
        return -HUGE_VAL;
    return std::nullopt;
}

std::optional<DefaultsValue> decodePayload(DefaultsKind kind, const Json& payload)
{
    switch (kind) {
    case DefaultsKind::Bool:
        if (auto v = JsonCoding::decodeBool(payload))
            return DefaultsValue(*v);
        return std::nullopt;
    case DefaultsKind::Integer:
        if (auto v = JsonCoding::decodeInt64(payload))
            return DefaultsValue(*v);
        return std::nullopt;
    case DefaultsKind::Double:
        if (auto v = decodeDouble(payload))
            return DefaultsValue(*v);
        return std::nullopt;
    case DefaultsKind::String:
        if (auto v = JsonCoding::decodeString(payload))
            return DefaultsValue(*v);
        return std::nullopt;
    case DefaultsKind::Data: {
        if (!payload.is_string())
            return std::nullopt;
        // Without the abort option Qt skips characters outside the Base64 alphabet, and damaged
        // text would read back as different bytes.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(payload.get<std::string>()),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return DefaultsValue(*decoded);
    }
    case DefaultsKind::Date:
        if (auto v = decodeDouble(payload))
            return DefaultsValue(DefaultsDate {*v});
        return std::nullopt;
    case DefaultsKind::Array: {
        if (!payload.is_array())
            return std::nullopt;
        DefaultsArray array;
        array.reserve(payload.size());
        // One unreadable element discards the whole array; dropping it alone would shift the
        // positions of those after it.
        for (const Json& element : payload) {
            auto value = DefaultsValue::fromJson(element);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        return DefaultsValue(std::move(array));
    }
    case DefaultsKind::Dictionary: {
        if (!payload.is_object())
            return std::nullopt;
        DefaultsDictionary dictionary;
        for (const auto& [key, element] : payload.items()) {
            auto value = DefaultsValue::fromJson(element);
            if (!value)
                return std::nullopt;
            dictionary.emplace(QString::fromStdString(key), std::move(*value));
        }
        return DefaultsValue(std::move(dictionary));
    }
    }
    return std::nullopt;
}

} // namespace

bool operator==(const DefaultsValue& a, const DefaultsValue& b)
{
    // NaN differs from itself under ==, yet here two NaN doubles count as equal, also as elements
    // of arrays and dictionaries. Defaults::Store::write() drops a pending change only if it
    // equals the one written, so a NaN double would otherwise stay pending after each write.
    if (a.kind() == DefaultsKind::Double && b.kind() == DefaultsKind::Double) {
        const double x = *a.get<double>(), y = *b.get<double>();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.storage_ == b.storage_;
}

Json DefaultsValue::toJson() const
{
    Json payload = std::visit(
        [](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t>)
                return value;
            else if constexpr (std::is_same_v<T, double>)
                return encodeDouble(value);
            else if constexpr (std::is_same_v<T, QString>)
                return value.toStdString();
            else if constexpr (std::is_same_v<T, QByteArray>)
                return value.toBase64().toStdString();
            else if constexpr (std::is_same_v<T, DefaultsDate>)
                return encodeDouble(value.secondsSince2001);
            else if constexpr (std::is_same_v<T, DefaultsArray>) {
                // Starts as an explicit array: a default Json is null, so an empty list would be
                // written as null and refused by decodePayload.
                Json array = Json::array();
                for (const DefaultsValue& element : value)
                    array.push_back(element.toJson());
                return array;
            } else {
                Json object = Json::object();
                for (const auto& [key, element] : value)
                    object[key.toStdString()] = element.toJson();
                return object;
            }
        },
        storage_);
    // The inner braces pair a name with its payload, which makes an object: an int64_t 5 has index
    // 1 and gives {"integer": 5}.
    return Json {{kindNames[storage_.index()], std::move(payload)}};
}

std::optional<DefaultsValue> DefaultsValue::fromJson(const Json& json)
{
    // Exactly one member is required, so begin() below points at a real member and the kind is
    // unambiguous.
    if (!json.is_object() || json.size() != 1)
        return std::nullopt;
    const auto member = json.begin();
    const std::string& name = member.key();
    const Json& payload = member.value();
    for (size_t index = 0; index < std::size(kindNames); ++index) {
        if (name == kindNames[index])
            return decodePayload(DefaultsKind(index), payload);
    }
    return std::nullopt;
}

} // namespace qs
