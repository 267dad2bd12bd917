/*
 * Checks how two sorts of failure report become an Error: the name of a D-Bus error and the text
 * printed by umount. Each test walks a table pairing an input with the POSIX code expected, where
 * nullopt stands for a failure without one. Domain and message are compared in every row too, so
 * the text must come through whether or not a code was found.
 */
#include "platform/files/UDisksEject.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qs {
namespace {

TEST(UDisksEject, DBusErrorsCarryTheirPosixMeaning)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"org.freedesktop.UDisks2.Error.DeviceBusy", EBUSY},
        {"org.freedesktop.UDisks2.Error.NotMounted", ENOENT},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", EACCES},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", EACCES},
        {"org.freedesktop.DBus.Error.UnknownObject", ENXIO},
        {"org.freedesktop.DBus.Error.NoReply", ETIMEDOUT},
        {"org.freedesktop.UDisks2.Error.Failed", std::nullopt},
    };
    for (const auto& [name, errnum] : cases) {
        const Error error = UDisksEject::errorFromDBus(name, "Error unmounting /dev/sdc1: target is busy");
        EXPECT_EQ(error.domain(), UDisksEject::udisksDomain);
        EXPECT_EQ(error.message(), "Error unmounting /dev/sdc1: target is busy");
        EXPECT_EQ(error.posixCode(), errnum) << name;
    }
}

TEST(UDisksEject, UmountMessagesCarryTheirPosixMeaning)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"umount: /media/a/Stick: target is busy.\n", EBUSY},
        {"umount: /media/a/Stick: not mounted.\n", ENOENT},
        {"umount: /media/a/Stick: must be superuser to unmount.\n", EPERM},
        {"umount: /media/a/Stick: umount failed: Operation not permitted.\n", EPERM},
        {"umount: /media/a/Stick: something odd\n", std::nullopt},
    };
    for (const auto& [text, errnum] : cases) {
        // The status is 32 in every row, so only the text can tell EBUSY from ENOENT or EPERM.
        const Error error = UDisksEject::errorFromUmount(32, text);
        EXPECT_EQ(error.domain(), UDisksEject::umountDomain);
        EXPECT_EQ(error.message(), QString(text).trimmed());
        EXPECT_EQ(error.posixCode(), errnum) << text;
    }
    // With no output to quote, the message falls back to a fixed sentence.
    EXPECT_EQ(UDisksEject::errorFromUmount(1, "").message(), "umount failed.");
}

} // namespace
} // namespace qs
