#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qs {

class PlistValue;

// Integers of a property list: binary lists carry up to 16 bytes (the widest unsigned
// values are written as 16-byte integers), so the value is kept as a 128-bit number.
struct PlistInteger {
    __int128 value = 0;
    friend bool operator==(const PlistInteger&, const PlistInteger&) = default;
};
// Keyed-archive object references.
struct PlistUID {
    uint64_t value = 0;
    friend bool operator==(const PlistUID&, const PlistUID&) = default;
};
// Seconds since 2001-01-01 00:00:00 UTC.
struct PlistDate {
    double secondsSince2001 = 0;
    friend bool operator==(const PlistDate&, const PlistDate&) = default;
};
using PlistArray = std::vector<PlistValue>;
// Keys keep the order they were read or inserted in, so a rewrite changes only what it means to.
using PlistDictionary = std::vector<std::pair<QString, PlistValue>>;

// One property-list value of any type.
class PlistValue {
public:
    using Storage = std::variant<bool, PlistInteger, double, PlistDate, QByteArray, QString, PlistUID, PlistArray,
        PlistDictionary>;

    PlistValue() : storage_(PlistDictionary {}) { }
    PlistValue(bool v) : storage_(v) { }
    PlistValue(int v) : storage_(PlistInteger {v}) { }
    PlistValue(int64_t v) : storage_(PlistInteger {v}) { }
    PlistValue(uint64_t v) : storage_(PlistInteger {v}) { }
    PlistValue(PlistInteger v) : storage_(v) { }
    PlistValue(double v) : storage_(v) { }
    PlistValue(PlistDate v) : storage_(v) { }
    PlistValue(QByteArray v) : storage_(std::move(v)) { }
    PlistValue(QString v) : storage_(std::move(v)) { }
    PlistValue(const char* v) : storage_(QString::fromUtf8(v)) { }
    PlistValue(PlistUID v) : storage_(v) { }
    PlistValue(PlistArray v) : storage_(std::move(v)) { }
    PlistValue(PlistDictionary v) : storage_(std::move(v)) { }

    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    template <typename T>
    bool is() const { return std::holds_alternative<T>(storage_); }
    template <typename T>
    const T* get() const { return std::get_if<T>(&storage_); }
    template <typename T>
    T* get() { return std::get_if<T>(&storage_); }

    // The value under key when this is a dictionary that has it.
    const PlistValue* find(const QString& key) const;
    // Sets or replaces key in a dictionary, keeping the position of an existing key. A value
    // that is not a dictionary becomes one holding just this key.
    void set(const QString& key, PlistValue value);

    std::optional<QString> toString() const;
    std::optional<int64_t> toInt64() const; // integers that fit
    std::optional<double> toDouble() const; // reals and integers
    std::optional<bool> toBool() const;

    // Deep equality. Reals and dates compare by value with NaN equal to NaN, so a list
    // survives a write and a read unchanged; dictionaries compare as maps (key order aside).
    friend bool operator==(const PlistValue&, const PlistValue&);

private:
    Storage storage_;
};

namespace PropertyList {

enum class Format { Binary, Xml };

// Reads a binary ("bplist00") or XML property list. Nothing for input that is not a
// well-formed list; hostile input never crashes, hangs or allocates unbounded memory.
// Strings come back as valid Unicode: a string marked ASCII that holds other bytes is read as
// UTF-8 when it is valid UTF-8 and as Latin-1 otherwise; unpaired UTF-16 surrogates become
// U+FFFD. A dictionary that names a key twice keeps the first position and the last value.
// Binary sets are read as arrays. The binary null object has no value here and is refused.
std::optional<PlistValue> read(const QByteArray& data);
std::optional<PlistValue> read(const QByteArray& data, Format* detectedFormat);

// XML in the customary layout: declaration, DOCTYPE, tab indentation, UIDs as CF$UID dictionaries.
// XML 1.0 cannot carry every value: control characters other than tab, line feed and carriage
// return are written as character references, which strict XML readers (this one included)
// refuse; dates before year 1 or after 9999 and non-finite dates have no text form.
QByteArray writeXml(const PlistValue& value);
// Binary with the smallest offset and reference sizes and equal strings stored once.
QByteArray writeBinary(const PlistValue& value);

} // namespace PropertyList
} // namespace qs
