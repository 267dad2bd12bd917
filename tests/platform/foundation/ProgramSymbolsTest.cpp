/*
 * Looks up function names from code addresses, both in the program itself and in a shared library,
 * and expects an empty name elsewhere.
 */
#include "platform/foundation/ProgramSymbols.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qs {
namespace {

// Kept out of line so that the function has a body of its own to look up.
__attribute__((noinline)) int aFunctionOfTheProgram(int value)
{
    return value * 3 + 1;
}

TEST(ProgramSymbols, NamesTheProgramsOwnAndTheLibrariesExportedFunctionsAtAnyAddressInside)
{
    const auto own = reinterpret_cast<const char*>(&aFunctionOfTheProgram);
    const auto library = reinterpret_cast<const char*>(&QCoreApplication::applicationPid);
    // Addresses one byte past the start must give the same name, as an address taken from inside a
    // function would.
    const struct {
        const void* address;
        const char* name;
    } cases[] = {
        {own, "qs::(anonymous namespace)::aFunctionOfTheProgram(int)"},
        {own + 1, "qs::(anonymous namespace)::aFunctionOfTheProgram(int)"},
        {library, "QCoreApplication::applicationPid"},
        {library + 1, "QCoreApplication::applicationPid"},
    };
    for (const auto& expected : cases)
        EXPECT_NE(ProgramSymbols::functionAt(expected.address).find(expected.name), std::string::npos) << expected.name;
}

TEST(ProgramSymbols, AnAddressOutsideAnyFunctionHasNoName)
{
    // This address belongs to the program too, but to data and not to code.
    static int data = 0;
    EXPECT_EQ(ProgramSymbols::functionAt(&data), "");
    EXPECT_EQ(ProgramSymbols::functionAt(nullptr), "");
}

} // namespace
} // namespace qs
