#include "platform/appkit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <string_view>

namespace qs {

namespace UriList {

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

// The bytes of a URL's path part, escapes decoded; nothing for a raw "?" or "#" (a query or
// fragment, which a file URL of ours never has: the sender may have meant a name holding that
// character, so acting on the path before it could move the wrong item), a malformed escape
// or a NUL.
std::optional<std::string> uriDecodedPath(std::string_view text)
{
    if (text.find_first_of(std::string_view("?#\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> path = percentDecode(text);
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

// Whether a path has a "." or ".." component, which resolving changes; doubled and final
// slashes are dropped when the URL is made.
bool uriPathHasDotSegment(std::string_view path)
{
    if (path.find("/.") == std::string_view::npos)
        return false;
    for (size_t start = 0; start < path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, slash - start);
        if (component == "." || component == "..")
            return true;
        start = slash + 1;
    }
    return false;
}

// The file URL of one line, or nothing when the line names no item of this machine.
std::optional<FileURL> fileURL(std::string_view line)
{
    static constexpr std::string_view scheme = "file:";
    if (line.size() < scheme.size() || !equalsIgnoringCase(line.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = line.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // "file:/path" (no authority) names a local item as well.
    if (!rest.starts_with('/'))
        return std::nullopt;
    std::optional<std::string> path = uriDecodedPath(rest);
    if (!path)
        return std::nullopt;
    // Most lines hold a path without dot segments, which needs no resolving; the rest are
    // resolved as in any URL.
    if (!uriPathHasDotSegment(*path))
        return FileURL::fromPath(std::move(*path));
    FileURL url = FileURL::fromPath(std::move(*path)).standardized();
    // "/a/.." comes out as the root, which is always written as a folder.
    return url.isRoot() ? url.asDirectory() : url;
}

} // namespace

QByteArray write(const std::vector<FileURL>& urls)
{
    QByteArray list;
    for (const FileURL& url : urls) {
        if (url.isEmpty())
            continue;
        list += QByteArray::fromStdString(url.absoluteString());
        list += "\r\n";
    }
    return list;
}

namespace {

// Drag data of one text/uri-list, handed back as written. The toolkit's own QMimeData turns a
// text/uri-list into URL objects when it is set and back into text each time it is read.
class UriListMimeData : public QMimeData {
public:
    explicit UriListMimeData(QByteArray list) : m_list(std::move(list)) { }
    QStringList formats() const override { return {mimeType}; }
    bool hasFormat(const QString& format) const override { return format == mimeType; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        return format == mimeType ? QVariant(m_list) : QVariant();
    }

private:
    QByteArray m_list;
};

} // namespace

std::unique_ptr<QMimeData> mimeData(const std::vector<FileURL>& urls)
{
    return std::make_unique<UriListMimeData>(write(urls));
}

std::vector<FileURL> read(const QByteArray& list)
{
    std::string_view text(list.constData(), size_t(list.size()));
    // Some senders end the selection data with a NUL, which would otherwise spoil the last URL.
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    std::vector<FileURL> urls;
    urls.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (std::optional<FileURL> url = fileURL(line))
            urls.push_back(std::move(*url));
    }
    return urls;
}

} // namespace UriList

namespace {

// The system clipboard of the running application.
class ClipboardPasteboard : public Pasteboard {
protected:
    const QMimeData* contents() const override
    {
        return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    }
    void setContents(std::unique_ptr<QMimeData> data) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (data)
            clipboard->setMimeData(data.release(), QClipboard::Clipboard);
        else
            clipboard->clear(QClipboard::Clipboard);
    }
};

Pasteboard* g_installed = nullptr;

} // namespace

Pasteboard& Pasteboard::general()
{
    static ClipboardPasteboard clipboard;
    return g_installed ? *g_installed : clipboard;
}

void Pasteboard::install(Pasteboard* pasteboard)
{
    g_installed = pasteboard;
}

void Pasteboard::clearContents()
{
    setContents(nullptr);
}

void Pasteboard::writeFileURLs(const std::vector<FileURL>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(UriList::mimeType, UriList::write(urls));
    setContents(std::move(data));
}

std::vector<FileURL> Pasteboard::fileURLs() const
{
    const QMimeData* data = contents();
    if (!data || !data->hasFormat(UriList::mimeType))
        return {};
    return UriList::read(data->data(UriList::mimeType));
}

bool Pasteboard::hasFileURLs() const
{
    return !fileURLs().empty();
}

void Pasteboard::writeString(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    setContents(std::move(data));
}

void Pasteboard::writeBytes(const QByteArray& bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/plain"), bytes);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), QString::fromUtf8(bytes).toUtf8());
    setContents(std::move(data));
}

std::optional<QString> Pasteboard::string() const
{
    // Not QMimeData::hasText() and text(): they offer a URL list as text too.
    static const QString plainText = QStringLiteral("text/plain");
    static const QString plainUtf8 = QStringLiteral("text/plain;charset=utf-8");
    const QMimeData* data = contents();
    if (!data)
        return std::nullopt;
    for (const QString& format : {plainUtf8, plainText})
        if (data->hasFormat(format))
            return QString::fromUtf8(data->data(format));
    return std::nullopt;
}

void FakePasteboard::setData(const QString& mimeType, const QByteArray& data)
{
    if (!m_contents)
        m_contents = std::make_unique<QMimeData>();
    m_contents->setData(mimeType, data);
}

QByteArray FakePasteboard::data(const QString& mimeType) const
{
    return m_contents ? m_contents->data(mimeType) : QByteArray();
}

} // namespace qs
