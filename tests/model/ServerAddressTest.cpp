#include "model/ServerAddress.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

using ServerAddress::Failure;

TEST(ServerAddress, ParseTable)
{
    struct Case {
        QString typed;
        std::variant<QString, Failure> expected;
    };
    const Case cases[] = {
        {"  fileserver/projects \n", QStringLiteral("smb://fileserver/projects")},
        {"fileserver", QStringLiteral("smb://fileserver")},
        {"SMB://fileserver/share", QStringLiteral("smb://fileserver/share")},
        // The server's name keeps the letter case it was typed in.
        {"MyServer/share", QStringLiteral("smb://MyServer/share")},
        {"SFTP://Alex@Files.Example.org/Home", QStringLiteral("sftp://Alex@Files.Example.org/Home")},
        {"ftp://alex:secret@ftp.example.org:2121/pub/files?x=1", QStringLiteral("ftp://alex:secret@ftp.example.org:2121/pub/files?x=1")},
        {"afp://10.0.0.5/Media", QStringLiteral("afp://10.0.0.5/Media")},
        {"vnc://[fe80::1]:5900", QStringLiteral("vnc://[fe80::1]:5900")},
        {"sftp://alex@files.example.org/home/alex", QStringLiteral("sftp://alex@files.example.org/home/alex")},
        {"DAVS://dav.example.org/remote.php/dav", QStringLiteral("davs://dav.example.org/remote.php/dav")},
        {"dav://dav.example.org:8080", QStringLiteral("dav://dav.example.org:8080")},
        {"webdav://dav.example.org", Failure::unsupportedScheme("webdav")},
        {"WebDAV://dav.example.org", Failure::unsupportedScheme("webdav")},
        {"file:///etc/passwd", Failure::unsupportedScheme("file")},
        {"smb://", Failure::noHost()},
        {"smb:///share", Failure::noHost()},
        {"://server", Failure::noHost()},
        {"my server/share", Failure::noHost()},   // a space in the host
        {"smb://my server/share", Failure::noHost()},
        {"smb://server/my share", Failure::noHost()}, // strict parsing refuses the bare space
        {"smb://server:port/share", Failure::noHost()},
        {"   ", Failure::empty()},
        {"\n\t", Failure::empty()},
        {"", Failure::empty()},
    };
    for (const Case& c : cases) {
        const auto result = ServerAddress::parse(c.typed);
        if (const QString* address = std::get_if<QString>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<QString>(result)) << c.typed.toStdString();
            EXPECT_EQ(std::get<QString>(result), *address) << c.typed.toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.typed.toStdString() << " gave "
                                                                 << std::get<QString>(result).toStdString();
            EXPECT_EQ(std::get<Failure>(result), std::get<Failure>(c.expected)) << c.typed.toStdString();
        }
    }
}

TEST(ServerAddress, FailureTexts)
{
    EXPECT_EQ(Failure::empty().informativeText(), "Enter a server address, such as smb://server/share.");
    EXPECT_EQ(Failure::noHost().informativeText(), "That address has no server name. Try smb://server/share.");
    EXPECT_EQ(Failure::unsupportedScheme("webdav").informativeText(),
        "“webdav” is not a kind of server address this can open. Use smb, sftp, ftp, ftps, dav, davs, afp, nfs, http, https or vnc.");
}

} // namespace
} // namespace qs
