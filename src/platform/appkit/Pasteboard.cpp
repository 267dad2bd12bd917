#include "platform/appkit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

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
    // A raw "?" or "#" starts a query or fragment, which a file URL of ours never has: the
    // sender may have meant a name holding that character, so acting on the path before it
    // could move the wrong item.
    if (rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> path = percentDecode(std::string(rest));
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    FileURL url = FileURL::fromPath(*path).standardized();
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

std::vector<FileURL> read(const QByteArray& list)
{
    std::string_view text(list.constData(), size_t(list.size()));
    // Some senders end the selection data with a NUL, which would otherwise spoil the last URL.
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    std::vector<FileURL> urls;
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
