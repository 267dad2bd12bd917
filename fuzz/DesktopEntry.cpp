// Reads arbitrary bytes as a desktop entry and, whatever was read, as an Exec value: parsing
// and expansion must never crash, and an expansion must start one program per file or one for
// all, never an empty program name.

#include "platform/desktop/DesktopEntry.h"

#include <cstdio>
#include <cstdlib>

namespace {

void checkExpansion(const qs::DesktopEntry& entry)
{
    const std::vector<std::string> files {"/tmp/a \"b\" $(touch x).txt", "/tmp/c;d"};
    const auto runs = qs::DesktopExec::expand(entry, files);
    if (!runs)
        return;
    if (runs->size() != 1 && runs->size() != files.size()) {
        std::fprintf(stderr, "an expansion started %zu programs for %zu files\n", runs->size(), files.size());
        std::abort();
    }
    for (const std::vector<std::string>& argv : *runs) {
        if (argv.empty() || argv.front().empty()) {
            std::fprintf(stderr, "an expansion has no program to start\n");
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entry = qs::DesktopEntry::parse(bytes, {QStringLiteral("de_DE"), QStringLiteral("de")}))
        checkExpansion(*entry);
    qs::DesktopEntry raw;
    raw.name = QStringLiteral("Fuzz");
    raw.exec = qs::DesktopExec::unescapeString(QString::fromUtf8(bytes));
    checkExpansion(raw);
    return 0;
}
