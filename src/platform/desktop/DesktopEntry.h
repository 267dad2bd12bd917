#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace qs {

// One application of the desktop, as a freedesktop.org desktop entry file describes it: the
// keys of its "[Desktop Entry]" group that choosing and starting it needs.
struct DesktopEntry {
    QString id;         // the desktop file id ("org.example.Viewer.desktop")
    QString filePath;   // where the entry was read from
    QString name;       // Name=, in the user's language where the entry has it
    QString icon;       // Icon=: a theme icon name or an absolute path
    QString exec;       // Exec=, unescaped as a string value
    QString tryExec;    // TryExec=
    QStringList mimeTypes;
    bool hidden = false;    // Hidden=true: the entry counts as deleted
    bool noDisplay = false; // NoDisplay=true: installed, never shown in menus

    // Reads an entry's text. Nothing for text that is not an application entry: no
    // "[Desktop Entry]" group first, a Type other than Application, no Name, or (unless the
    // entry is hidden) an Exec that is missing or cannot be split into arguments.
    // `languages` are the user's language names, most wanted first ("de_DE", "de").
    static std::optional<DesktopEntry> parse(const QByteArray& text, const QStringList& languages = {});
    // Reads and parses the entry file at the path (bytes), its id being the file's name; nothing
    // when it cannot be read or is no application entry. Reads the disk: in the background.
    static std::optional<DesktopEntry> read(const std::string& path, const QStringList& languages);

    // The user's languages for localized keys, from the locale environment.
    static QStringList userLanguages();
};

// The Exec= rules of desktop entries: quoting, escapes and field codes. No shell ever sees
// these arguments.
namespace DesktopExec {

// The value of a string key with its escapes (\s \n \t \r \\) resolved.
QString unescapeString(const QString& value);

// Splits an Exec value (already unescaped as a string) into arguments: blanks separate them,
// double quotes group, and inside quotes a backslash escapes ", `, $ and \. Nothing for an
// unterminated quote, a quote opened inside an argument, or a field code that the rules do not
// know.
std::optional<QStringList> split(const QString& exec);

// The argument vectors that start the entry on the files (paths as bytes, exactly): %f and %u
// take one file each, so an Exec holding one of them (and neither %F nor %U) starts one
// process per file; %F and %U take them all as separate arguments. %i gives "--icon" and the
// icon, %c the name, %k the entry's file path, %% a percent sign; the deprecated codes are
// dropped. An Exec without a file code gets the files appended. Nothing when Exec cannot be
// split. %u and %U hand over the path too: these are local files.
std::optional<std::vector<std::vector<std::string>>> expand(const DesktopEntry& entry,
                                                            const std::vector<std::string>& files);

} // namespace DesktopExec

} // namespace qs
