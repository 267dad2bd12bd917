#pragma once

#include <QString>

#include <array>
#include <string>

namespace qs {

// One row of the "New File" submenu: its title, the file's name and its contents (UTF-8). A
// row's index is its menu item's tag.
struct NewFileTemplate {
    QString title;
    std::string fileName;
    std::string contents;
};

inline const std::array<NewFileTemplate, 6> newFileTemplates = {{
    {QStringLiteral("Text File"), "untitled.txt", ""},
    {QStringLiteral("Markdown Document"), "untitled.md", ""},
    {QStringLiteral("JSON File"), "untitled.json", "{\n}\n"},
    {QStringLiteral("HTML Page"), "untitled.html",
     "<!doctype html>\n"
     "<html>\n"
     "<head><meta charset=\"utf-8\"><title></title></head>\n"
     "<body>\n"
     "</body>\n"
     "</html>\n"},
    {QStringLiteral("Shell Script"), "untitled.sh", "#!/bin/zsh\n"},
    {QStringLiteral("Empty File"), "untitled", ""},
}};

} // namespace qs
