#include "platform/files/LocalizedStandardOrder.h"

#include "platform/foundation/ParallelChunks.h"

#include <QLocale>

#include <algorithm>

#include <unicode/ucol.h>

namespace qs::LocalizedStandardOrder {

namespace {

// Keys are made in parallel above this many texts; below it starting threads costs more than
// the collation. A key takes well under a microsecond: chunks this big keep the threads'
// hand-over cost small against the work.
constexpr size_t parallelKeyThreshold = 4096;
constexpr size_t keyChunkSize = 1024;

// The "C" locale has no collation rules of its own, so it borrows the rules of US English.
std::string collationLocaleName()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
}

// A collator of the user's locale: numbers by value, case ignored (differences of accents
// still count), punctuation compared as any other character, texts normalized first.
// Collators are not safe to share between threads; each thread opens its own once.
class Collator {
public:
    Collator()
    {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(collationLocaleName().c_str(), &status);
        if (U_FAILURE(status))
            collator_ = nullptr;
        set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        set(UCOL_STRENGTH, UCOL_SECONDARY);
        set(UCOL_NUMERIC_COLLATION, UCOL_ON);
        set(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
    }
    ~Collator()
    {
        if (collator_)
            ucol_close(collator_);
    }
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    int compare(const QString& a, const QString& b) const
    {
        if (!collator_)
            return a.compare(b, Qt::CaseInsensitive);
        return ucol_strcoll(collator_, utf16(a), int32_t(a.size()), utf16(b), int32_t(b.size()));
    }

    // Appends the key of text to bytes, without the key's closing zero byte (no other byte of
    // a key is zero, so keys compare the same without it).
    void appendKey(const QString& text, std::string& bytes) const
    {
        const size_t start = bytes.size();
        if (!collator_) {
            bytes += text.toCaseFolded().toStdString();
            return;
        }
        size_t room = 16 + size_t(text.size()) * 2;
        for (;;) {
            bytes.resize(start + room);
            const int32_t size = ucol_getSortKey(collator_, utf16(text), int32_t(text.size()),
                reinterpret_cast<uint8_t*>(bytes.data() + start), int32_t(room));
            if (size_t(size) <= room) {
                bytes.resize(start + (size > 0 ? size_t(size) - 1 : 0));
                return;
            }
            room = size_t(size);
        }
    }

private:
    static const UChar* utf16(const QString& text) { return reinterpret_cast<const UChar*>(text.constData()); }
    void set(UColAttribute attribute, UColAttributeValue value)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (collator_)
            ucol_setAttribute(collator_, attribute, value, &status);
    }

    UCollator* collator_ = nullptr;
};

const Collator& threadCollator()
{
    thread_local const Collator collator;
    return collator;
}

} // namespace

int compare(const QString& a, const QString& b)
{
    return threadCollator().compare(a, b);
}

std::string sortKey(const QString& text)
{
    std::string key;
    threadCollator().appendKey(text, key);
    return key;
}

void SortKeys::reserve(size_t count, size_t bytesPerKey)
{
    ends_.reserve(count);
    bytes_.reserve(count * bytesPerKey);
}

void SortKeys::append(const QString& text)
{
    threadCollator().appendKey(text, bytes_);
    ends_.push_back(uint32_t(bytes_.size()));
}

CollationKeys::CollationKeys(size_t count, const std::function<QString(size_t)>& text, const std::function<bool()>& shouldStop)
    : chunks_((count + keyChunkSize - 1) / keyChunkSize)
{
    const auto makeChunk = [&](size_t chunk) {
        const size_t end = std::min(count, (chunk + 1) * keyChunkSize);
        // Made apart and handed over whole: the chunks' lists share cache lines, which threads
        // appending to them at once would pass back and forth.
        SortKeys keys;
        keys.reserve(end - chunk * keyChunkSize);
        for (size_t i = chunk * keyChunkSize; i < end; ++i)
            keys.append(text(i));
        chunks_[chunk] = std::move(keys);
    };
    complete_ = runInParallelChunks(count, keyChunkSize, makeChunk, shouldStop, count < parallelKeyThreshold ? 1 : 0);
    if (!complete_)
        return;
    keys_.reserve(count);
    for (const SortKeys& chunk : chunks_)
        for (size_t i = 0; i < chunk.size(); ++i)
            keys_.push_back(chunk[i]);
}

} // namespace qs::LocalizedStandardOrder
