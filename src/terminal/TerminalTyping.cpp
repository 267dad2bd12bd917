#include "terminal/TerminalTyping.h"

#include <QStringDecoder>

namespace qs::TerminalTyping {

bool isTypablePath(const std::string& path)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(path.data(), qsizetype(path.size())));
    if (decoder.hasError())
        return false;
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f))
            return false;
    }
    return true;
}

std::optional<std::string> changeDirectoryInput(const std::string& path)
{
    if (!isTypablePath(path))
        return std::nullopt;
    std::string input = "\x15" "cd '";
    for (const char character : path) {
        if (character == '\'')
            input += "'\\''";
        else
            input += character;
    }
    input += "'\n";
    return input;
}

} // namespace qs::TerminalTyping
