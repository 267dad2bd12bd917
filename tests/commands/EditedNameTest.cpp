#include "commands/EditedName.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(EditedName, TheBytesTheEditLeftAloneStayAsTheyWere)
{
    struct Case {
        std::string original;
        QString edited;
        std::optional<std::string> bytes;
    } cases[] = {
        {"report.txt", QStringLiteral("report.md"), "report.md"},
        {"caf\xC3\xA9.txt", QStringLiteral("caf\u00E9 2.txt"), "caf\xC3\xA9 2.txt"},
        // Not UTF-8: the untouched bytes around the edit are kept.
        {"caf\xE9.txt", QStringLiteral("caf\uFFFD.md"), "caf\xE9.md"},
        {"\xFF\xFE name.txt", QStringLiteral("\uFFFD\uFFFD other.txt"), "\xFF\xFE other.txt"},
        {"a\xFF" "b.txt", QStringLiteral("new a\uFFFDb.txt"), "new a\xFF" "b.txt"},
        {"caf\xE9 \xFF.txt", QStringLiteral("caf\uFFFD.txt"), "caf\xE9.txt"}, // the odd byte deleted
        {"caf\xE9.txt", QStringLiteral("caf\uFFFD.txt"), "caf\xE9.txt"},      // unchanged
        // A replacement character in the changed part stands for no known byte.
        {"caf\xE9.txt", QStringLiteral("caf\uFFFD\uFFFD.txt"), std::nullopt},
        {"caf\xE9.txt", QStringLiteral("\uFFFD.txt"), "\xE9.txt"},
        {"caf\xE9.txt", QStringLiteral("x\uFFFDy.txt"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited.toStdString());
        EXPECT_EQ(EditedName::bytes(c.original, c.edited), c.bytes);
    }
}

} // namespace
} // namespace qs
