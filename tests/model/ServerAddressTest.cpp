#include "model/ServerAddress.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

using ServerAddress::Failure;

TEST(ServerAddress, ParseTable)
{
    struct Case {
        QString typed;
        std::variant<QUrl, Failure> expected;
    };
    const Case cases[] = {
        {"  fileserver/projects \n", QUrl("smb://fileserver/projects")},
        {"fileserver", QUrl("smb://fileserver")},
        {"SMB://fileserver/share", QUrl("smb://fileserver/share")},
        {"ftp://alex:secret@ftp.example.org:2121/pub/files?x=1", QUrl("ftp://alex:secret@ftp.example.org:2121/pub/files?x=1")},
        {"afp://10.0.0.5/Media", QUrl("afp://10.0.0.5/Media")},
        {"vnc://[fe80::1]:5900", QUrl("vnc://[fe80::1]:5900")},
        {"sftp://alex@files.example.org/home/alex", QUrl("sftp://alex@files.example.org/home/alex")},
        {"DAVS://dav.example.org/remote.php/dav", QUrl("davs://dav.example.org/remote.php/dav")},
        {"dav://dav.example.org:8080", QUrl("dav://dav.example.org:8080")},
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
        if (const QUrl* url = std::get_if<QUrl>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<QUrl>(result)) << c.typed.toStdString();
            EXPECT_EQ(std::get<QUrl>(result).toString(QUrl::FullyEncoded), url->toString(QUrl::FullyEncoded))
                << c.typed.toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.typed.toStdString() << " gave "
                                                                 << std::get<QUrl>(result).toString().toStdString();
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
