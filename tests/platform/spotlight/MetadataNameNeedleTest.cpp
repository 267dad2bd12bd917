/*
 * Checks the short byte string that lets a name search skip names which cannot match. One test
 * plants a byte in runs of filler and checks where the scan for a possible start stops. The other
 * checks which predicates yield such a string, and with what bytes and case rule. A predicate
 * yields one when its matches, apart from names beyond ASCII, must contain it.
 */
#include "platform/spotlight/MetadataNameNeedle.h"
#include "platform/spotlight/MetadataPredicate.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// The first candidate in a run of text is the first byte beyond ASCII or the first byte of the
// needle (either case when case is ignored), wherever it falls among the bytes compared at once.
TEST(MetadataNameNeedle, FindsTheFirstCandidateAnywhereInARun)
{
    struct Case {
        const char* label;
        MetadataNameNeedle needle;
        char planted;
        bool found;
    };
    // The misses differ by little from a hit. 'q' - 0x20 + 1 is 'R', next to 'Q', and '2' - 0x20
    // is 0x12, which setting bit 5 would turn into '2', so case folding must not be applied to
    // digits.
    const Case cases[] = {
        {"the letter", {"quokka", true}, 'q', true},
        {"the letter in upper case", {"quokka", true}, 'Q', true},
        {"upper case when case counts", {"quokka", false}, 'Q', false},
        {"a byte beyond ASCII", {"quokka", false}, char(0xC3), true},
        {"a neighbour of the letter's upper case", {"quokka", true}, 'q' - 0x20 + 1, false},
        {"a digit", {"2024", true}, '2', true},
        {"a digit's neighbour in bit 5", {"2024", true}, '2' - 0x20, false},
    };
    // The lengths 63, 64 and 65 lie around a 64-byte boundary. Positions go one by one at the
    // start, then in steps of 17: for 64 they are 0, 1, 2, 3, 20, 37 and 54.
    for (const Case& c : cases)
        for (size_t length : {1, 7, 63, 64, 65, 130, 200})
            for (size_t at = 0; at < length; at += (at < 3 || at + 3 > length) ? 1 : 17) {
                SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(at) + " of " + std::to_string(length));
                std::string text(length, 'x');
                text[at] = c.planted;
                const char* found = c.needle.nextCandidate(text.data(), text.data() + text.size());
                // Without a candidate the scan returns the end of the text, so the offset equals
                // the length.
                EXPECT_EQ(found - text.data(), c.found ? ptrdiff_t(at) : ptrdiff_t(length));
            }
}

TEST(MetadataNameNeedle, APredicateGivesANeedleOnlyWhereEveryMatchHoldsIt)
{
    const auto named = [](const char* term, MetadataOptions options) {
        return MetadataPredicate::contains(MetadataAttribute::fsName, QString::fromUtf8(term), options);
    };
    const MetadataOptions loose {true, true, false};
    struct Case {
        const char* label;
        MetadataPredicate predicate;
        std::optional<MetadataNameNeedle> needle;
    };
    // A conjunction may use its longest term, as a match holds them all. With alternatives a match
    // may hold just one, and a negation matches names without the term, so neither yields a
    // needle.
    const Case cases[] = {
        {"a name term", named("Quokka", loose), MetadataNameNeedle {"quokka", true}},
        {"case counts", named("Quokka", {}), MetadataNameNeedle {"Quokka", false}},
        {"diacritics folded away", named("qu\xC3\xB6kka", loose), MetadataNameNeedle {"quokka", true}},
        {"a term beyond ASCII", named("qu\xC3\xB6kka", {}), std::nullopt},
        {"an empty term", named("", loose), std::nullopt},
        {"word starts", named("quokka", {true, true, true}), std::nullopt},
        {"the longest of all", MetadataPredicate::all({named("ab", {}), named("quokka", {}), named("x", {})}), MetadataNameNeedle {"quokka", false}},
        {"either of two", MetadataPredicate::any({named("ab", {}), named("quokka", {})}), std::nullopt},
        {"not", MetadataPredicate::negation(named("quokka", {})), std::nullopt},
        {"another attribute", MetadataPredicate::contains(MetadataAttribute::textContent, QStringLiteral("quokka"), {}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<MetadataNameNeedle> needle = c.predicate.requiredNameNeedle();
        // Stops the test on a mismatch, so both needles are present when they are dereferenced
        // below.
        ASSERT_EQ(needle.has_value(), c.needle.has_value());
        if (needle) {
            EXPECT_EQ(needle->bytes, c.needle->bytes);
            EXPECT_EQ(needle->ignoringCase, c.needle->ignoringCase);
        }
    }
}

} // namespace
} // namespace qs
