#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qs {

// One record of a folder's .DS_Store: the file name it belongs to ("." for the folder itself),
// a four-character structure code ("vstl", "lsvp", ...) and a typed value.
struct DSStoreRecord {
    // A record's value. The kinds mirror the eight type tags of the file; `long_`, `short_`
    // carry 32-bit integers, `comp` and `dutc` 64-bit ones, `type` and `ustr` text, `blob` bytes.
    class Value {
    public:
        // In the order of the file's type tags "bool", "long", "shor", "type", "comp", "dutc",
        // "blob", "ustr" (the first three names clash with C++ keywords, hence the underscore).
        enum class Kind { bool_, long_, short_, type, comp, dutc, blob, ustr };

        static Value boolean(bool value);
        static Value longInteger(std::uint32_t value);
        static Value shortInteger(std::uint32_t value);
        static Value typeCode(QString fourCharacters);
        static Value comp(std::uint64_t value);
        static Value dutc(std::uint64_t value);
        static Value blob(QByteArray bytes);
        static Value ustr(QString text);

        Kind kind() const { return kind_; }
        // The payload of a `bool_` value.
        bool boolValue() const { return number_ != 0; }
        // The payload of `long_`, `short_`, `comp` and `dutc` values.
        std::uint64_t integer() const { return number_; }
        // The payload of `type` and `ustr` values.
        const QString& text() const { return text_; }
        // The payload of a `blob` value.
        const QByteArray& bytes() const { return bytes_; }

        friend bool operator==(const Value& a, const Value& b);

    private:
        Kind kind_ = Kind::bool_;
        std::uint64_t number_ = 0;
        QString text_;
        QByteArray bytes_;
    };

    QString name;
    QString code;
    Value value;

    friend bool operator==(const DSStoreRecord& a, const DSStoreRecord& b)
    {
        return a.name == b.name && a.code == b.code && a.value == b.value;
    }
};

// The four-byte type tag the file uses for a kind of value ("bool", "long", "shor", ...).
const char* dsStoreTypeTag(DSStoreRecord::Value::Kind kind);

// Records of a store form one sorted sequence: by name lowercased, compared as UTF-16 code
// units, then by code compared as bytes. `DSStoreRecordKey` holds the lowercased name once so
// that a run over many records lowercases each name only once.
struct DSStoreRecordKey {
    QString foldedName;
    QString code;

    explicit DSStoreRecordKey(const DSStoreRecord& record);
    // Negative, zero or positive as this key sorts before, with or after `other`.
    int compare(const DSStoreRecordKey& other) const;
};

} // namespace qs
