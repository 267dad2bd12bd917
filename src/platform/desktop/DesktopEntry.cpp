/*
 * Turns desktop entry text into a DesktopEntry, and an Exec value into the argument vectors that
 * start the application. read loads the file and hands its bytes to parse, which gathers the keys
 * of the first group, resolves escapes and uses split to refuse an Exec that cannot be cut into
 * arguments. expand later splits the stored Exec again and replaces the field codes argument by
 * argument. split and expand share one convention: a percent sign in a split argument starts a
 * two-character pair, and a doubled one stands for plain text.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/foundation/GuiThreadDiskGuard.h"

#include <QFile>
#include <QHash>

#include <cstdlib>

namespace qs {

namespace {

// The language variants of a locale name such as "de_DE.UTF-8@euro", most specific first.
QStringList desktopLocaleVariants(QString locale)
{
    // "de_DE.UTF-8@euro" ends up as de_DE@euro, de_DE, de@euro, de. The encoding plays no part in
    // matching keys.
    QStringList variants;
    if (locale.isEmpty() || locale == QStringLiteral("C") || locale == QStringLiteral("POSIX"))
        return variants;
    QString modifier;
    // The modifier is cut off before the encoding: it comes last, so truncating at the dot first
    // would lose it.
    if (const qsizetype at = locale.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = locale.mid(at);
        locale.truncate(at);
    }
    if (const qsizetype dot = locale.indexOf(QLatin1Char('.')); dot >= 0)
        locale.truncate(dot);
    QString language = locale;
    QString country;
    if (const qsizetype underscore = locale.indexOf(QLatin1Char('_')); underscore >= 0) {
        language = locale.left(underscore);
        // The country keeps its underscore and the modifier its at sign, so the variants below are
        // plain concatenations.
        country = locale.mid(underscore);
    }
    if (!country.isEmpty() && !modifier.isEmpty())
        variants << language + country + modifier;
    if (!country.isEmpty())
        variants << language + country;
    if (!modifier.isEmpty())
        variants << language + modifier;
    variants << language;
    return variants;
}

// Only the exact lowercase word counts; a missing key arrives as an empty string and reads as
// false.
bool desktopBoolean(const QString& value)
{
    return value == QStringLiteral("true");
}

// Semicolons end the items, and an escaped one belongs to its item: "a\;b;c;" gives "a;b" and "c".
// Blank items are dropped, and a last item without its semicolon is still taken.
QStringList desktopStringList(const QString& value)
{
    QStringList list;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char(';')) {
            current += QLatin1Char(';');
            ++i;
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                list << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        list << current.trimmed();
    return list;
}

bool isKnownFieldCode(QChar code)
{
    // The deprecated codes are listed too, so that split accepts an old Exec and expand can drop
    // them. The match is case-sensitive.
    return QStringLiteral("fFuUickdDnNvm%").contains(code);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const std::string& path, const QStringList& languages)
{
    GuiThreadDiskGuard::check("read of a desktop entry");
    // Entries are a few kilobytes; a larger file is read no further than the index reads one.
    constexpr qint64 entrySizeLimit = 1 << 20;
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<DesktopEntry> entry = parse(file.read(entrySizeLimit), languages);
    if (entry) {
        entry->filePath = file.fileName();
        // The id is what follows the last slash, or the whole path when it has none.
        const std::size_t slash = path.rfind('/');
        entry->id = QFile::decodeName(QByteArray::fromStdString(path.substr(slash == std::string::npos ? 0 : slash + 1)));
    }
    return entry;
}

QStringList DesktopEntry::userLanguages()
{
    // The first variable that is set and not empty decides alone: LC_ALL=C gives an empty list
    // even when LANG names a language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return desktopLocaleVariants(QString::fromLocal8Bit(value));
    return {};
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text, const QStringList& languages)
{
    // The keys of the first group, which must be "[Desktop Entry]"; a localized key keeps its
    // "[locale]" suffix.
    QHash<QString, QString> keys;
    bool inEntryGroup = false;
    bool sawGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return std::nullopt;
            const QString group = line.mid(1, line.size() - 2);
            // Only the first header is held to this name; later groups may be called anything.
            if (!sawGroup && group != QStringLiteral("Desktop Entry"))
                return std::nullopt;
            // True for the first header only, so it must be set before sawGroup changes. A later
            // group ends the collecting, even one that repeats the name.
            inEntryGroup = !sawGroup;
            sawGroup = true;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Refuses a line without an equals sign or with nothing before it, and any key ahead of
        // the first header. It stands before the group test, so a malformed line in a later group
        // also refuses the entry.
        if (!sawGroup || equals <= 0)
            return std::nullopt;
        if (!inEntryGroup)
            continue;
        const QString key = line.left(equals).trimmed();
        // When a key is repeated, its first value stays.
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!sawGroup)
        return std::nullopt;

    // With the languages "de_DE" and "de", Name is looked up as Name[de_DE], Name[de] and then
    // Name. A key that is missing altogether gives an empty string.
    auto localized = [&](const QString& key) {
        for (const QString& language : languages)
            if (auto it = keys.constFind(key + QLatin1Char('[') + language + QLatin1Char(']')); it != keys.constEnd())
                return DesktopExec::unescapeString(*it);
        return DesktopExec::unescapeString(keys.value(key));
    };

    DesktopEntry entry;
    // Hidden is read before the Type test because a hidden entry passes without a Type, name or
    // Exec: it must still reach the index to hide entries of the same id.
    entry.hidden = desktopBoolean(keys.value(QStringLiteral("Hidden")));
    if (keys.value(QStringLiteral("Type")) != QStringLiteral("Application") && !entry.hidden)
        return std::nullopt;
    entry.name = localized(QStringLiteral("Name"));
    entry.icon = localized(QStringLiteral("Icon"));
    // String escapes are resolved here, once, and the quoting rules apply later in split. Four
    // backslashes inside quotes in the file are two after this and one in the argument.
    entry.exec = DesktopExec::unescapeString(keys.value(QStringLiteral("Exec")));
    entry.tryExec = DesktopExec::unescapeString(keys.value(QStringLiteral("TryExec")));
    entry.mimeTypes = desktopStringList(keys.value(QStringLiteral("MimeType")));
    entry.noDisplay = desktopBoolean(keys.value(QStringLiteral("NoDisplay")));
    if (!entry.hidden) {
        // split runs here only for its verdict. The result is thrown away, as expand splits the
        // stored text again.
        if (entry.name.isEmpty() || entry.exec.isEmpty() || !DesktopExec::split(entry.exec))
            return std::nullopt;
    }
    return entry;
}

namespace DesktopExec {

QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Both characters are consumed together, so an escaped backslash followed by "s" gives a
        // backslash and an "s", not a space.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Not a string escape: the Exec quoting reads it later.
            out += c;
            out += next;
        }
    }
    return out;
}

std::optional<QStringList> split(const QString& exec)
{
    // Each argument is kept with its field codes still in it; a quoted argument marks its
    // percent signs as literal by doubling them, so that expansion treats it as text.
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            // In a run of blanks only the first one ends an argument; the others find inArgument
            // false and add nothing.
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            if (inArgument)
                return std::nullopt; // a quote must open an argument
            ++i;
            bool closed = false;
            // This loop moves the outer index along and stops on the closing quote, which the
            // outer loop then steps over.
            for (; i < exec.size(); ++i) {
                const QChar q = exec[i];
                if (q == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                // A backslash before any other character is ordinary text and stays in the
                // argument.
                if (q == QLatin1Char('\\') && i + 1 < exec.size()
                    && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                    current += exec[++i];
                } else if (q == QLatin1Char('%')) {
                    // Field codes are not expanded inside quotes ("%%" still means "%").
                    if (i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%'))
                        ++i;
                    // Inside quotes "50%" and "50%%" both become "50%%" here, which expand turns
                    // into "50%"; a quoted "%f" likewise comes out as the text "%f".
                    current += QStringLiteral("%%");
                } else {
                    current += q;
                }
            }
            if (!closed)
                return std::nullopt;
            // The closing quote must end the argument.
            if (i + 1 < exec.size() && !QStringLiteral(" \t\n").contains(exec[i + 1]))
                return std::nullopt;
            arguments << current;
            current.clear();
            inArgument = false;
        } else {
            if (c == QLatin1Char('%')) {
                // A percent sign at the end or before an unknown letter refuses the whole Exec.
                if (i + 1 >= exec.size() || !isKnownFieldCode(exec[i + 1]))
                    return std::nullopt;
                current += c;
                // Taking the code together with its percent sign keeps the second half of "%%"
                // from starting a new code.
                current += exec[++i];
            } else {
                current += c;
            }
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<std::vector<std::vector<std::string>>> expand(const DesktopEntry& entry,
                                                            const std::vector<std::string>& files)
{
    const std::optional<QStringList> arguments = split(entry.exec);
    if (!arguments)
        return std::nullopt;

    bool hasListCode = false;
    bool hasSingleCode = false;
    for (const QString& argument : *arguments) {
        for (qsizetype i = 0; i + 1 < argument.size(); ++i) {
            if (argument[i] != QLatin1Char('%'))
                continue;
            // Stepping past the pair matters: in "%%f" the "f" is text and must not count as a
            // file code.
            const QChar code = argument[++i];
            hasListCode |= code == QLatin1Char('F') || code == QLatin1Char('U');
            hasSingleCode |= code == QLatin1Char('f') || code == QLatin1Char('u');
        }
    }

    // One vector for all files, or one per file when only a single-file code takes them.
    std::vector<std::vector<std::string>> runs;
    // Three files with "viewer %f" give three vectors; with "viewer %F", or with both codes
    // present, they give one. No files still give one vector, so the application can start empty.
    const bool perFile = hasSingleCode && !hasListCode && files.size() > 1;
    const size_t runCount = perFile ? files.size() : 1;
    for (size_t run = 0; run < runCount; ++run) {
        std::vector<std::string> argv;
        bool usedFiles = false;
        for (const QString& argument : *arguments) {
            // A lone %F or %U becomes one argument per file; %i two arguments or none.
            if (argument == QStringLiteral("%F") || argument == QStringLiteral("%U")) {
                // With no files this inserts nothing, and the code leaves no empty argument
                // behind.
                argv.insert(argv.end(), files.begin(), files.end());
                usedFiles = true;
                continue;
            }
            if (argument == QStringLiteral("%i")) {
                if (!entry.icon.isEmpty()) {
                    argv.emplace_back("--icon");
                    argv.push_back(entry.icon.toStdString());
                }
                continue;
            }
            // Text is gathered as text and turned into UTF-8 in one piece; file paths go in
            // as the bytes they are.
            std::string out;
            QString text;
            // Must run before path bytes are added to out, or they would land ahead of the text:
            // in "--file=%f" the prefix is flushed first.
            auto flush = [&] {
                out += text.toStdString();
                text.clear();
            };
            bool onlyCodes = true; // nothing but field codes so far
            for (qsizetype i = 0; i < argument.size(); ++i) {
                const QChar c = argument[i];
                if (c != QLatin1Char('%') || i + 1 >= argument.size()) {
                    text += c;
                    onlyCodes = false;
                    continue;
                }
                switch (argument[++i].unicode()) {
                case '%':
                    text += QLatin1Char('%');
                    onlyCodes = false;
                    break;
                case 'f':
                case 'u':
                case 'F':
                case 'U':
                    // Inside a longer argument a list cannot be split: the first file.
                    flush();
                    if (!files.empty())
                        out += files[perFile ? run : 0];
                    usedFiles = true;
                    break;
                case 'c':
                    // onlyCodes stays true here, so an argument that is just an empty name is
                    // dropped.
                    text += entry.name;
                    break;
                case 'k':
                    text += entry.filePath;
                    break;
                default:
                    // %i inside an argument and the deprecated codes give nothing.
                    break;
                }
            }
            // Text after the last file code is still waiting, and the test below looks only at
            // out. Without files "%f" disappears, while "--file=%f" stays as "--file=".
            flush();
            // An argument of field codes that gave nothing (no file, a deprecated code) goes.
            if (!(onlyCodes && out.empty()))
                argv.push_back(std::move(out));
        }
        // Reached without any file code, so there is a single run and the files are appended once.
        if (!usedFiles)
            argv.insert(argv.end(), files.begin(), files.end());
        // The first argument is the program. An Exec of just "%f" without files leaves none, and
        // the whole call gives nothing.
        if (argv.empty() || argv.front().empty())
            return std::nullopt;
        runs.push_back(std::move(argv));
    }
    return runs;
}

} // namespace DesktopExec

} // namespace qs
