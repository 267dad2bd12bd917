/*
 * Builds typed record values, compares them, and defines the order records take within a store.
 * The reader picks a factory from the type tag it decoded, and the writer turns the kind back into
 * a tag and encodes the matching payload. Each factory fills one payload field and leaves the
 * others at their defaults, so the kind decides which field has meaning. The parser uses the sort
 * keys to reject a file whose records run backwards.
 */
#include "settings/DSStoreRecord.h"

#include <algorithm>
#include <utility>

namespace qs {

using Kind = DSStoreRecord::Value::Kind;

DSStoreRecord::Value DSStoreRecord::Value::boolean(bool value)
{
    Value result;
    result.kind_ = Kind::bool_;
    // Normalised to 0 or 1, so equality on the number matches equality of the flag.
    result.number_ = value ? 1 : 0;
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::longInteger(std::uint32_t value)
{
    Value result;
    result.kind_ = Kind::long_;
    result.number_ = value;
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::shortInteger(std::uint32_t value)
{
    Value result;
    result.kind_ = Kind::short_;
    // All 32 bits are kept, since the file stores a "shor" value in a full 32-bit word.
    result.number_ = value;
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::typeCode(QString fourCharacters)
{
    Value result;
    result.kind_ = Kind::type;
    result.text_ = std::move(fourCharacters);
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::comp(std::uint64_t value)
{
    Value result;
    result.kind_ = Kind::comp;
    result.number_ = value;
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::dutc(std::uint64_t value)
{
    Value result;
    result.kind_ = Kind::dutc;
    result.number_ = value;
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::blob(QByteArray bytes)
{
    Value result;
    result.kind_ = Kind::blob;
    result.bytes_ = std::move(bytes);
    return result;
}

DSStoreRecord::Value DSStoreRecord::Value::ustr(QString text)
{
    Value result;
    result.kind_ = Kind::ustr;
    result.text_ = std::move(text);
    return result;
}

bool operator==(const DSStoreRecord::Value& a, const DSStoreRecord::Value& b)
{
    // Without this check, a `long_` 1 and a `short_` 1 would compare equal through the shared
    // number.
    if (a.kind_ != b.kind_)
        return false;
    switch (a.kind_) {
    case Kind::type:
    case Kind::ustr:
        return a.text_ == b.text_;
    case Kind::blob:
        return a.bytes_ == b.bytes_;
    default:
        return a.number_ == b.number_;
    }
}

const char* dsStoreTypeTag(Kind kind)
{
    // The writer copies exactly four bytes from the result, so each tag must be four characters
    // long and match a case in the reader.
    switch (kind) {
    case Kind::bool_: return "bool";
    case Kind::long_: return "long";
    case Kind::short_: return "shor";
    case Kind::type: return "type";
    case Kind::comp: return "comp";
    case Kind::dutc: return "dutc";
    case Kind::blob: return "blob";
    case Kind::ustr: return "ustr";
    }
    return "";
}

DSStoreRecordKey::DSStoreRecordKey(const DSStoreRecord& record)
    : foldedName(record.name.toLower())
    , code(record.code)
{
}

// Element by element on unsigned 16-bit units, a proper prefix first. QString's own ordering
// is not used so that the rule stays exactly this one whatever Qt's comparison does.
static int compareUnits(const QString& a, const QString& b)
{
    const ushort* left = a.utf16();
    const ushort* right = b.utf16();
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    // No unit differed within the common length, so length decides: "ab" against "abc" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int DSStoreRecordKey::compare(const DSStoreRecordKey& other) const
{
    // Names differing only in case, such as "A" and "a", tie here and fall through to the code.
    if (const int byName = compareUnits(foldedName, other.foldedName))
        return byName;
    // Codes are Latin-1 characters (one byte each in the file), so comparing their units
    // orders them as their bytes.
    return compareUnits(code, other.code);
}

} // namespace qs
