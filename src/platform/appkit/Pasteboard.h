#pragma once

#include "platform/foundation/FileURL.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qs {

// The text/uri-list form of a list of file URLs, shared by the pasteboard, drags and drops.
// Both directions work on bytes: a name that is not valid UTF-8 travels as its percent
// escapes and comes back as the same bytes (a QUrl would turn it into replacement characters).
namespace UriList {

inline const QString mimeType = QStringLiteral("text/uri-list");

// One line per URL, FileURL::absoluteString() followed by CR LF.
QByteArray write(const std::vector<FileURL>& urls);

// Drag data holding write(urls) in the list's format alone, read back byte for byte and at no
// cost: the toolkit's plain QMimeData would turn the list into URL objects and back into text
// at every read, a pause at every position of a drag of 100,000 files.
std::unique_ptr<QMimeData> mimeData(const std::vector<FileURL>& urls);

// The file URLs of a list, in order. Lines may end in CR LF or LF alone; empty lines and
// comment lines ("#" first) are skipped. Kept are only "file:" URLs of this machine (no host,
// an empty host or "localhost", either in any letter case) whose path decodes without fault;
// dot segments are resolved as in any URL. Dropped, rather than guessed at: other schemes,
// other hosts, a query or fragment (the item meant cannot be told for sure), a malformed
// escape and an escaped NUL. Never throws.
std::vector<FileURL> read(const QByteArray& list);

} // namespace UriList

// The general pasteboard: file URLs (as a text/uri-list) or plain text, read back by any
// program. Writing replaces what was there. Used on the main thread.
//
// This base keeps the formats; a subclass stores the contents. The process uses the system
// clipboard; tests install a FakePasteboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // The installed pasteboard; the system clipboard when none is.
    static Pasteboard& general();
    // Installs a pasteboard (not owned); null goes back to the system clipboard.
    static void install(Pasteboard* pasteboard);

    void clearContents();
    // Puts the URLs on the pasteboard, in order, and nothing else.
    void writeFileURLs(const std::vector<FileURL>& urls);
    // The file URLs of this machine on the pasteboard (see UriList::read); empty when it holds
    // none, also when it holds only text.
    std::vector<FileURL> fileURLs() const;
    bool hasFileURLs() const;

    // Puts the text on the pasteboard as plain text, and nothing else.
    void writeString(const QString& text);
    // Puts text whose bytes need not be UTF-8 (file paths): the bytes as they are under
    // text/plain, as a terminal takes them, and their UTF-8 reading (a replacement character
    // for each byte that is not) under text/plain;charset=utf-8 for programs that read text.
    void writeBytes(const QByteArray& bytes);
    // The plain text on the pasteboard; nothing when it holds no text.
    std::optional<QString> string() const;

protected:
    // What the pasteboard holds now; null when empty. Owned by the pasteboard.
    virtual const QMimeData* contents() const = 0;
    // Replaces the contents (ownership passes); null empties the pasteboard.
    virtual void setContents(std::unique_ptr<QMimeData> data) = 0;
};

// A pasteboard of its own for tests: the system clipboard stays untouched, and a test can
// put any other program's data on it.
class FakePasteboard : public Pasteboard {
public:
    // Puts raw data of one format on the pasteboard, as another program would.
    void setData(const QString& mimeType, const QByteArray& data);
    // The raw data of one format; empty when the pasteboard holds none.
    QByteArray data(const QString& mimeType) const;

protected:
    const QMimeData* contents() const override { return m_contents.get(); }
    void setContents(std::unique_ptr<QMimeData> data) override { m_contents = std::move(data); }

private:
    std::unique_ptr<QMimeData> m_contents;
};

} // namespace qs
