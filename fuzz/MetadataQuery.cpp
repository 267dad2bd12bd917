// Parses arbitrary text as a metadata query; whatever parses must evaluate against an item
// without failing, and the parse must be the same every time.

#include "platform/spotlight/MetadataQueryParser.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

namespace {

using namespace qs;

// An item with a value of every kind the engine knows.
class EveryValueItem : public MetadataItem {
public:
    std::optional<MetadataValues> values(MetadataAttribute attribute) override
    {
        switch (attribute) {
        case MetadataAttribute::size:
        case MetadataAttribute::modificationDate:
        case MetadataAttribute::groupId:
            return MetadataValues::of(42);
        case MetadataAttribute::userTags:
        case MetadataAttribute::contentTypeTree:
            return MetadataValues {{QStringLiteral("Red"), QStringLiteral("public.text")}, std::nullopt};
        case MetadataAttribute::unknown:
        case MetadataAttribute::shareOwner:
        case MetadataAttribute::lastUsedDate:
            return std::nullopt;
        default:
            return MetadataValues::text(QStringLiteral("Résumé Report.txt"));
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now(QDate(2024, 5, 15), QTime(12, 0), QTimeZone::utc());
    const std::optional<MetadataPredicate> first = MetadataQueryParser::parse(text, now);
    const std::optional<MetadataPredicate> second = MetadataQueryParser::parse(text, now);
    if (first.has_value() != second.has_value() || (first && !(*first == *second)))
        std::abort();
    if (first) {
        EveryValueItem item;
        first->evaluate(item);
    }
    return 0;
}
