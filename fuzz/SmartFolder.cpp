// Parses arbitrary bytes as a smart-folder file: it parses or throws one of its failures,
// and what parses has a predicate and scopes.

#include "search/SmartFolder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qs;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const SmartFolder folder = SmartFolder::parse(bytes, QStringLiteral("Fuzz"),
            [](const QString& path) { return path.size() % 2 == 0; });
        if (folder.predicate().isAlwaysFalse() && folder.rawQuery.trimmed() != QLatin1String("false"))
            std::abort(); // it validated, so it must parse
        (void)folder.searchScopes();
    } catch (const SmartFolder::Failure&) {
    }
    return 0;
}
