/*
 * Turns each fixture store and the JSON beside it into a sample of raw bytes and expected records,
 * and takes apart or builds a store's root block by hand. Offsets inside a store count from byte
 * 4, so 4 is added wherever one becomes a file position. The layout reader and the root block
 * builder share one field order and one padding rule, so they have to change together. Both use
 * the same bounds-checked pair for big-endian words, which throws on a bad position.
 */
#include "DSStoreTestSupport.h"

#include "support/TempDir.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qs {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DSStoreRecord. Blobs are printed as hex because their bytes may not be printable.
void PrintTo(const DSStoreRecord& record, std::ostream* out)
{
    *out << '{' << record.name.toStdString() << ", " << record.code.toStdString() << ", "
         << dsStoreTypeTag(record.value.kind()) << ", ";
    switch (record.value.kind()) {
    case DSStoreRecord::Value::Kind::type:
    case DSStoreRecord::Value::Kind::ustr:
        *out << record.value.text().toStdString();
        break;
    case DSStoreRecord::Value::Kind::blob:
        *out << record.value.bytes().toHex().toStdString();
        break;
    default:
        *out << record.value.integer();
    }
    *out << '}';
}

} // namespace qs

namespace qs::test {

namespace {

QByteArray readBytes(const std::string& path)
{
    // The length is passed along because a store contains zero bytes, at which a plain C string
    // would end.
    const std::string contents = readFile(path);
    return QByteArray(contents.data(), qsizetype(contents.size()));
}

// A "dutc" value is an object read through its "raw" member and a "blob" one read through "hex";
// the other types hold their value directly. A missing member or an unknown type throws, so a bad
// description stops the test instead of quietly shortening the expected list.
DSStoreRecord::Value expectedValue(const nlohmann::json& record)
{
    using Value = DSStoreRecord::Value;
    const std::string type = record.at("type");
    const nlohmann::json& value = record.at("value");
    if (type == "bool")
        return Value::boolean(value.get<bool>());
    if (type == "long")
        return Value::longInteger(value.get<std::uint32_t>());
    if (type == "shor")
        return Value::shortInteger(value.get<std::uint32_t>());
    if (type == "type")
        return Value::typeCode(QString::fromStdString(value.get<std::string>()));
    if (type == "comp")
        return Value::comp(value.get<std::uint64_t>());
    if (type == "dutc")
        return Value::dutc(value.at("raw").get<std::uint64_t>());
    if (type == "blob")
        return Value::blob(QByteArray::fromHex(QByteArray::fromStdString(value.at("hex").get<std::string>())));
    if (type == "ustr")
        return Value::ustr(QString::fromStdString(value.get<std::string>()));
    throw std::runtime_error("unknown type in sample: " + type);
}

} // namespace

std::vector<DSStoreSample> dsStoreSamples()
{
    std::vector<DSStoreSample> samples;
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath("dsstore"))) {
        const std::filesystem::path path = entry.path();
        // std::filesystem sees no extension in a file named just .DS_Store, so a sample needs a
        // stem, as in a.DS_Store with a.json beside it.
        if (path.extension() != ".DS_Store")
            continue;
        std::filesystem::path jsonPath = path;
        jsonPath.replace_extension(".json");
        std::ifstream jsonFile(jsonPath);
        // Parsing throws when the JSON partner is absent, because the stream then gives no input.
        const nlohmann::json description = nlohmann::json::parse(jsonFile);
        DSStoreSample sample{path.filename().string(), readBytes(path.string()), {}};
        for (const nlohmann::json& record : description.at("records")) {
            sample.expected.push_back({QString::fromStdString(record.at("filename").get<std::string>()),
                                       QString::fromStdString(record.at("code").get<std::string>()),
                                       expectedValue(record)});
        }
        samples.push_back(std::move(sample));
    }
    // Directory iteration has no defined order, so sorting keeps runs repeatable.
    std::sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return samples;
}

const DSStoreSample& largestDSStoreSample()
{
    // Built once on first use, which keeps the returned reference valid for later callers. The
    // sample is copied out because the vector ends with the lambda. The folder has to hold at
    // least one sample, and among equally long ones the first by name wins.
    static const DSStoreSample largest = [] {
        auto samples = dsStoreSamples();
        return *std::max_element(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
            return a.expected.size() < b.expected.size();
        });
    }();
    return largest;
}

std::uint32_t readU32(const QByteArray& file, std::int64_t at)
{
    // The last valid position is four bytes before the end: in a 20-byte file 16 passes and 17
    // throws.
    if (at < 0 || at + 4 > file.size())
        throw std::out_of_range("read past the end of a test file");
    return qFromBigEndian<std::uint32_t>(file.constData() + at);
}

void writeU32(QByteArray& file, std::int64_t at, std::uint32_t value)
{
    if (at < 0 || at + 4 > file.size())
        throw std::out_of_range("write past the end of a test file");
    qToBigEndian(value, file.data() + at);
}

DSStoreLayout dsStoreLayout(const QByteArray& file)
{
    DSStoreLayout layout;
    layout.rootOffset = readU32(file, 8);
    layout.rootSize = readU32(file, 12);
    std::int64_t at = 4 + layout.rootOffset;
    const std::uint32_t count = readU32(file, at);
    // Steps over the count and the reserved word behind it.
    at += 8;
    for (std::uint32_t i = 0; i < count; ++i, at += 4)
        layout.addresses.push_back(readU32(file, at));
    // The list is padded to a multiple of 256 entries: 255 addresses leave one word to skip, 256
    // none and 257 leave 255.
    at += 4 * ((256 - count % 256) % 256);
    const std::uint32_t entries = readU32(file, at);
    at += 4;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const int length = static_cast<unsigned char>(file.at(at));
        const std::string name(file.constData() + at + 1, length);
        at += 1 + length;
        layout.tableOfContents.emplace_back(name, readU32(file, at));
        at += 4;
    }
    for (int exponent = 0; exponent < 32; ++exponent) {
        // Parentheses create that many zeros to overwrite below; braces would create a list
        // holding the count itself.
        std::vector<std::uint32_t> list(readU32(file, at));
        at += 4;
        for (std::uint32_t& offset : list) {
            offset = readU32(file, at);
            at += 4;
        }
        layout.freeLists.push_back(std::move(list));
    }
    // Without a DSDB entry the tree fields keep their zeros.
    for (const auto& [name, block] : layout.tableOfContents) {
        if (name != "DSDB")
            continue;
        const std::int64_t header = layout.blockStart(block);
        layout.rootNode = readU32(file, header);
        layout.levels = readU32(file, header + 4);
        layout.recordCount = readU32(file, header + 8);
        layout.nodeCount = readU32(file, header + 12);
        layout.pageSize = readU32(file, header + 16);
    }
    return layout;
}

QByteArray rootBlockBytes(const std::vector<std::uint32_t>& addresses,
                          const std::vector<std::pair<std::string, std::uint32_t>>& tableOfContents)
{
    QByteArray block(8, '\0');
    writeU32(block, 0, std::uint32_t(addresses.size()));
    // Grows the block first, because writeU32 only overwrites bytes that already exist.
    auto append = [&](std::uint32_t value) {
        block.append(4, '\0');
        writeU32(block, block.size() - 4, value);
    };
    for (const std::uint32_t address : addresses)
        append(address);
    block.append(qsizetype(4 * ((256 - addresses.size() % 256) % 256)), '\0');
    append(std::uint32_t(tableOfContents.size()));
    for (const auto& [name, number] : tableOfContents) {
        // The length takes a single byte, so a name can have at most 255 bytes.
        block.append(char(name.size()));
        block.append(name.data(), qsizetype(name.size()));
        append(number);
    }
    block.append(32 * 4, '\0');
    return block;
}

QByteArray withRootBlock(QByteArray file, const QByteArray& rootBlock)
{
    // Rounds up to a 32-byte boundary counted from byte 4, because the low five bits of an address
    // are not part of the offset. A 101-byte file gives (97 + 31) & ~31 = 128, so the root block
    // starts at byte 132.
    const std::uint32_t offset = std::uint32_t(file.size() - 4 + 31) & ~31u;
    file.resize(4 + offset, '\0');
    file.append(rootBlock);
    // The header holds the offset twice, on either side of the size. The address list inside the
    // root block is left as the caller built it.
    writeU32(file, 8, offset);
    writeU32(file, 12, std::uint32_t(rootBlock.size()));
    writeU32(file, 16, offset);
    return file;
}

std::vector<DSStoreRecord> iconPositionRecords(int count, const QString& prefix)
{
    std::vector<DSStoreRecord> records;
    records.reserve(count);
    // Padding to six digits makes text order match number order. Record 3 is named file-000003.png
    // under the default prefix, with 30 and -3 in its first two words and zeros in the other eight
    // bytes.
    for (int i = 0; i < count; ++i) {
        QByteArray position(16, '\0');
        qToBigEndian(std::uint32_t(i * 10), position.data());
        qToBigEndian(std::int32_t(-i), position.data() + 4);
        records.push_back({prefix + QStringLiteral("-%1.png").arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("Iloc"), DSStoreRecord::Value::blob(position)});
    }
    return records;
}

} // namespace qs::test
