/*
 * Decides from the extension alone whether a directory counts as a package, by lowercasing it and
 * scanning a fixed list. Nothing here touches the disk, so the caller must check that the item is
 * a directory.
 */
#include "platform/files/Packages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace qs {

namespace {

// Bundle and document-package extensions: applications and their plug-ins, frameworks,
// and the document formats stored as folders.
constexpr std::array<std::string_view, 26> packageExtensions = {
    "app", "appex", "bundle", "component", "framework", "kext", "mdimporter", "plugin", "prefpane",
    "qlgenerator", "saver", "wdgt", "xpc", "docset", "playground", "xcodeproj", "xcworkspace", "pkg", "mpkg",
    "rtfd", "pages", "numbers", "key", "photoslibrary", "musiclibrary", "fcpbundle",
};

std::string lowercase(const std::string& text)
{
    std::string lower = text;
    // std::tolower is undefined for negative values other than EOF, which non-ASCII bytes become
    // where char is signed; hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

} // namespace

bool isPackageExtension(const std::string& extension)
{
    if (extension.empty())
        return false;
    // The list is lowercase and has no dots: "App" matches as "app", but ".app" would not.
    const std::string lower = lowercase(extension);
    return std::find(packageExtensions.begin(), packageExtensions.end(), lower) != packageExtensions.end();
}

} // namespace qs
