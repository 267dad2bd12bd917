#pragma once

// Helpers shared by the .DS_Store tests: the sample stores with their expected records, and a
// small independent look at a file's allocator and tree header.

#include "settings/DSStoreRecord.h"

#include <QByteArray>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qs {
void PrintTo(const DSStoreRecord& record, std::ostream* out);
}

namespace qs::test {

struct DSStoreSample {
    std::string name;
    QByteArray bytes;
    std::vector<DSStoreRecord> expected;
};

// Every sample store under the fixtures' dsstore folder, in file-name order.
std::vector<DSStoreSample> dsStoreSamples();
const DSStoreSample& largestDSStoreSample();

std::uint32_t readU32(const QByteArray& file, std::int64_t at);
void writeU32(QByteArray& file, std::int64_t at, std::uint32_t value);

// What a file's root block and tree header say, read independently of the reader under test.
struct DSStoreLayout {
    std::uint32_t rootOffset = 0;
    std::uint32_t rootSize = 0;
    std::vector<std::uint32_t> addresses;
    std::vector<std::pair<std::string, std::uint32_t>> tableOfContents;
    std::vector<std::vector<std::uint32_t>> freeLists;
    std::uint32_t rootNode = 0;
    std::uint32_t levels = 0;
    std::uint32_t recordCount = 0;
    std::uint32_t nodeCount = 0;
    std::uint32_t pageSize = 0;

    // The file offset of the first byte of block `number`.
    std::int64_t blockStart(std::uint32_t number) const { return 4 + (addresses.at(number) & ~31u); }
};
DSStoreLayout dsStoreLayout(const QByteArray& file);

// A file whose header points at `rootBlock`, appended after the contents of `file`.
QByteArray withRootBlock(QByteArray file, const QByteArray& rootBlock);
// Root block bytes: count, reserved word, addresses, padding to 256 entries, table of contents
// and 32 empty free lists.
QByteArray rootBlockBytes(const std::vector<std::uint32_t>& addresses,
                          const std::vector<std::pair<std::string, std::uint32_t>>& tableOfContents);

// `count` records for distinct names in record order, each an "Iloc" blob like Finder writes.
std::vector<DSStoreRecord> iconPositionRecords(int count, const QString& prefix = QStringLiteral("file"));

} // namespace qs::test
