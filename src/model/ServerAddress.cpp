/*
 * Judges a typed server address and gives back either the text to open or a Failure that words the
 * refusal. parse() uses QUrl only to check the text; its result is cut from the trimmed text
 * itself. The list from schemes() serves both that check and the sentence naming the choices, so a
 * scheme added there shows up in both.
 */
#include "model/ServerAddress.h"

#include <QUrl>

namespace qs::ServerAddress {

const QStringList& schemes()
{
    // What the desktop's mounter takes (SSH file transfer and WebDAV are the most common here),
    // and the screen-sharing addresses a viewer opens.
    static const QStringList all {QStringLiteral("smb"), QStringLiteral("sftp"), QStringLiteral("ftp"),
        QStringLiteral("ftps"), QStringLiteral("dav"), QStringLiteral("davs"), QStringLiteral("afp"),
        QStringLiteral("nfs"), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("vnc")};
    return all;
}

QString Failure::informativeText() const
{
    switch (kind_) {
    case Kind::empty:
        return QStringLiteral("Enter a server address, such as smb://server/share.");
    case Kind::noHost:
        return QStringLiteral("That address has no server name. Try smb://server/share.");
    case Kind::unsupportedScheme:
        break;
    }
    const QStringList& all = schemes();
    // The last scheme is split off to follow "or", so the list ends "… https or vnc."
    return QStringLiteral("“") + scheme_ + QStringLiteral("” is not a kind of server address this can open. Use ")
        + all.mid(0, all.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + all.back() + QLatin1Char('.');
}

std::variant<QString, Failure> parse(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return Failure::empty();
    // A bare server name, or server/share, means SMB.
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("smb://"));

    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return Failure::noHost();
    const QString scheme = url.scheme().toLower();
    // Checked before the host, so an unsupported scheme is reported even when the server name is
    // missing too.
    if (!schemes().contains(scheme))
        return Failure::unsupportedScheme(scheme);
    url.setScheme(scheme);
    if (url.host().isEmpty() || !url.isValid())
        return Failure::noHost();
    return scheme + text.mid(text.indexOf(QLatin1Char(':')));
}

} // namespace qs::ServerAddress
