// The executable's function symbols, read from its ELF symbol table, and the shared libraries'
// exported ones, asked of the dynamic loader.
#include "platform/foundation/ProgramSymbols.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace qs::ProgramSymbols {

namespace {

struct Function {
    uintptr_t start; // relative to where the executable is loaded
    uintptr_t end;
    uint32_t name; // offset into the string table
};

struct Table {
    uintptr_t loadBias = 0;
    std::vector<Function> functions; // by start
    std::string names;
};

bool readAt(int fd, void* into, size_t size, off_t offset)
{
    return ::pread(fd, into, size, offset) == static_cast<ssize_t>(size);
}

// The executable's defined functions, or none when its file cannot be read as 64-bit ELF (a
// stripped program has no symbol table: its frames are then named by the loader only).
Table load()
{
    Table table;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<uintptr_t*>(data) = info->dlpi_addr; // the first object is the executable
            return 1;
        },
        &table.loadBias);
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return table;
    Elf64_Ehdr header {};
    std::vector<Elf64_Shdr> sections;
    if (readAt(fd, &header, sizeof header, 0) && std::equal(ELFMAG, ELFMAG + SELFMAG, header.e_ident)
        && header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr)) {
        sections.resize(header.e_shnum);
        if (!readAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), off_t(header.e_shoff)))
            sections.clear();
    }
    const auto symbols = std::find_if(sections.begin(), sections.end(), [](const Elf64_Shdr& section) {
        return section.sh_type == SHT_SYMTAB;
    });
    if (symbols != sections.end() && symbols->sh_link < sections.size()) {
        const Elf64_Shdr& strings = sections[symbols->sh_link];
        std::vector<Elf64_Sym> entries(symbols->sh_size / sizeof(Elf64_Sym));
        table.names.resize(strings.sh_size);
        if (readAt(fd, entries.data(), entries.size() * sizeof(Elf64_Sym), off_t(symbols->sh_offset))
            && readAt(fd, table.names.data(), table.names.size(), off_t(strings.sh_offset))) {
            for (const Elf64_Sym& entry : entries) {
                if (ELF64_ST_TYPE(entry.st_info) == STT_FUNC && entry.st_shndx != SHN_UNDEF && entry.st_size > 0
                    && entry.st_name < table.names.size())
                    table.functions.push_back({entry.st_value, entry.st_value + entry.st_size, entry.st_name});
            }
        }
        std::sort(table.functions.begin(), table.functions.end(),
            [](const Function& a, const Function& b) { return a.start < b.start; });
    }
    ::close(fd);
    return table;
}

const Table& table()
{
    static const Table* const loaded = new Table(load()); // outlives threads that name frames at exit
    return *loaded;
}

std::string demangled(const char* symbol)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : symbol;
    std::free(readable);
    return text;
}

} // namespace

std::string functionAt(const void* address)
{
    const Table& own = table();
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - own.loadBias;
    auto after = std::upper_bound(own.functions.begin(), own.functions.end(), offset,
        [](uintptr_t value, const Function& function) { return value < function.start; });
    if (after != own.functions.begin() && offset < std::prev(after)->end)
        return demangled(own.names.c_str() + std::prev(after)->name);
    Dl_info info {};
    if (::dladdr(address, &info) && info.dli_sname)
        return demangled(info.dli_sname);
    return {};
}

} // namespace qs::ProgramSymbols
