// Feeds arbitrary bytes to the attribute decoding of the info window's facts (comment,
// download sources, tags, origin) through a reader that answers with them, and to the parse of
// the kernel release in the diagnostic report, which always gives three numbers.
#include "info/DiagnosticReport.h"
#include "info/FileInfoReport.h"
#include "platform/files/ExtendedAttributes.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

class FuzzedAttributes final : public qs::ExtendedAttributeReader {
public:
    std::map<std::string, std::string> values;
    ssize_t size(const std::string&, const std::string& name, bool) const override
    {
        const auto found = values.find(name);
        if (found == values.end()) {
            errno = ENODATA;
            return -1;
        }
        return ssize_t(found->second.size());
    }
    ssize_t read(const std::string&, const std::string& name, char* buffer, size_t capacity, bool) const override
    {
        const auto found = values.find(name);
        if (found == values.end()) {
            errno = ENODATA;
            return -1;
        }
        const size_t count = std::min(capacity, found->second.size());
        std::copy_n(found->second.data(), count, buffer);
        return ssize_t(count);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Four values separated by NUL bytes.
    const char* names[] = {"user.com.apple.metadata:kMDItemFinderComment", "user.com.apple.metadata:kMDItemWhereFroms",
        "user.xdg.tags", "user.xdg.origin.url"};
    FuzzedAttributes attributes;
    size_t start = 0;
    for (const char* name : names) {
        const size_t end = std::min(input.find('\0', start), input.size());
        attributes.values[name] = input.substr(start, end - start);
        start = std::min(end + 1, input.size());
    }
    qs::FileInfoReport::Facts::Sources sources;
    sources.attributes = &attributes;
    const auto facts = qs::FileInfoReport::Facts::read(qs::FileURL::fromPath(std::string("/"), true), sources);
    if (facts.comment && facts.comment->isEmpty())
        std::abort();
    (void)qs::FileInfoReport::make(facts);

    static const QRegularExpression threeNumbers(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    if (!threeNumbers.match(qs::DiagnosticReport::releaseVersion(input)).hasMatch())
        std::abort();
    return 0;
}
