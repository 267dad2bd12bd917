#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace qs {

// The kinds of value the user defaults keep apart.
enum class DefaultsKind { Bool, Integer, Double, String, Data, Date, Array, Dictionary };

// A date in the user defaults: seconds since 2001-01-01 00:00:00 UTC.
struct DefaultsDate {
    double secondsSince2001 = 0;
    friend bool operator==(const DefaultsDate&, const DefaultsDate&) = default;
};

class DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<QString, DefaultsValue>;

// One value of the user defaults, of exactly one kind.
class DefaultsValue {
public:
    using Storage = std::variant<bool, int64_t, double, QString, QByteArray, DefaultsDate, DefaultsArray,
        DefaultsDictionary>;

    DefaultsValue(bool v) : storage_(v) { }
    DefaultsValue(int v) : storage_(int64_t(v)) { }
    DefaultsValue(int64_t v) : storage_(v) { }
    DefaultsValue(double v) : storage_(v) { }
    DefaultsValue(QString v) : storage_(std::move(v)) { }
    // Without this a string literal would become a bool.
    DefaultsValue(const char* v) : storage_(QString::fromUtf8(v)) { }
    DefaultsValue(QByteArray v) : storage_(std::move(v)) { }
    DefaultsValue(DefaultsDate v) : storage_(v) { }
    DefaultsValue(DefaultsArray v) : storage_(std::move(v)) { }
    DefaultsValue(DefaultsDictionary v) : storage_(std::move(v)) { }

    DefaultsKind kind() const { return DefaultsKind(storage_.index()); }
    const Storage& storage() const { return storage_; }

    template <typename T>
    const T* get() const { return std::get_if<T>(&storage_); }

    friend bool operator==(const DefaultsValue&, const DefaultsValue&);

    // The stored JSON form names the kind of every value, so that a value reads back as the
    // kind it was written as: {"bool": true}, {"integer": 5}, {"double": 2.0}, {"string": "x"},
    // {"data": "<base64>"}, {"date": 1.5}, {"array": [...]}, {"dictionary": {...}}.
    nlohmann::json toJson() const;
    // Nothing when the JSON is not such a form (or a member of a collection is not).
    static std::optional<DefaultsValue> fromJson(const nlohmann::json& json);

private:
    Storage storage_;
};

} // namespace qs
