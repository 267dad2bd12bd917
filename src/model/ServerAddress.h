#pragma once

#include <QString>
#include <QStringList>

#include <variant>

namespace qs {

// Turns what the user typed into Connect to Server into an address the workspace can open.
namespace ServerAddress {

// The URL schemes that can be opened, in lower case.
const QStringList& schemes();

// Why a typed address cannot be opened.
class Failure {
public:
    enum class Kind { unsupportedScheme, empty, noHost };

    static Failure unsupportedScheme(QString scheme) { return Failure(Kind::unsupportedScheme, std::move(scheme)); }
    static Failure empty() { return Failure(Kind::empty, {}); }
    static Failure noHost() { return Failure(Kind::noHost, {}); }

    Kind kind() const { return kind_; }
    // The lower-cased scheme of an unsupported address; empty otherwise.
    const QString& scheme() const { return scheme_; }
    // The informative text of the "Can't connect" alert.
    QString informativeText() const;

    friend bool operator==(const Failure&, const Failure&) = default;

private:
    Failure(Kind kind, QString scheme) : kind_(kind), scheme_(std::move(scheme)) { }
    Kind kind_;
    QString scheme_;
};

// Trims the text, reads a bare "server/share" as SMB, and accepts only the schemes above with
// a non-empty server name. The address must pass a strict URL parse. The address to open is
// the text with its scheme in lower case and everything else as typed: the server's name,
// user, port, path and query pass unchanged (a URL object would lower-case the name).
std::variant<QString, Failure> parse(const QString& typed);

} // namespace ServerAddress

} // namespace qs
