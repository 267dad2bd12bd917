#include "model/FileTags.h"
#include "model/PackedOptional.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// Zero, negative and fractional values are facts like any other: only "none" reads as absent.
TEST(PackedOptionalTest, NumbersKeepEveryValueButNone)
{
    for (const std::optional<double> date : {std::optional<double>(), std::optional<double>(0.0),
             std::optional<double>(-86'400.5), std::optional<double>(790'000'000.25)}) {
        const OptionalDate packed = date;
        EXPECT_EQ(packed.has_value(), date.has_value());
        EXPECT_EQ(std::optional<double>(packed), date);
        EXPECT_EQ(packed.value_or(-1), date.value_or(-1));
    }
    for (const std::optional<int64_t> size : {std::optional<int64_t>(), std::optional<int64_t>(0),
             std::optional<int64_t>(1), std::optional<int64_t>(int64_t(1) << 50)}) {
        const OptionalByteCount packed = size;
        EXPECT_EQ(packed.has_value(), size.has_value());
        EXPECT_EQ(std::optional<int64_t>(packed), size);
    }
    OptionalByteCount size = 5;
    EXPECT_TRUE(size == 5);
    EXPECT_FALSE(size == OptionalByteCount());
    size.reset();
    EXPECT_TRUE(size == std::nullopt);
    EXPECT_THROW(size.value(), std::bad_optional_access);
}

TEST(PackedOptionalTest, TagColoursComeBackAsTheyWere)
{
    for (const auto& [name, colour] : FileTags::colors()) {
        const OptionalTagColor packed = colour;
        ASSERT_TRUE(packed) << name.toStdString();
        EXPECT_EQ(*packed, colour) << name.toStdString();
    }
    EXPECT_TRUE(OptionalTagColor(QColor(Qt::black)).has_value()) << "black is a colour, not none";
    EXPECT_FALSE(OptionalTagColor(std::optional<QColor>()).has_value());
    EXPECT_EQ(std::optional<QColor>(OptionalTagColor()), std::nullopt);
}

} // namespace
} // namespace qs
