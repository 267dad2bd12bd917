#pragma once

#include "settings/DSStoreRecord.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qs::DSStore {

// A cursor over a window of a file's bytes. Every read that would pass the window's end
// yields nothing and leaves the position where it was; a successful read advances it. The
// window only points into the caller's bytes, which must outlive it.
class Reader {
public:
    Reader(const char* data, std::int64_t begin, std::int64_t end);

    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();
    std::optional<std::uint8_t> u8();
    // `count` bytes as ISO Latin-1 text.
    std::optional<QString> string(std::int64_t count);
    // `count` 16-bit big-endian code units as text.
    std::optional<QString> utf16(std::int64_t units);
    std::optional<QByteArray> data(std::int64_t count);
    // Moves past `count` bytes.
    bool skip(std::int64_t count);

    std::int64_t position() const { return position_; }
    std::int64_t remaining() const { return end_ - position_; }

private:
    // The start of `count` bytes at the position, advancing past them; null when they do not
    // all lie before the end (or `count` is negative).
    const unsigned char* take(std::int64_t count);

    const char* data_;
    std::int64_t position_;
    std::int64_t end_;
};

// A reader over one block of `file` given its block address (offset | size exponent), or
// nothing when the exponent lies outside 5...30 or the block does not lie inside the file.
std::optional<Reader> blockFor(std::uint32_t address, const QByteArray& file);

// One record at the reader's position, or nothing.
std::optional<DSStoreRecord> readRecord(Reader& reader);

} // namespace qs::DSStore
