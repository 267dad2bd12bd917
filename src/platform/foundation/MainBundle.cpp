/*
 * Finds the folder that stands for the running program and reads its information list. path()
 * takes the .app folder when the executable's folder lies inside one and otherwise that folder
 * itself; runningInfo() loads the list from there once, and shortVersion() picks its text from
 * that copy.
 */
#include "platform/foundation/MainBundle.h"

#include "platform/files/BundleInfo.h"

#include <QCoreApplication>
#include <QFile>

namespace qs::MainBundle {

namespace {

std::string executableFolder()
{
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

} // namespace

std::optional<std::string> appFolderOf(const std::string& executableFolder)
{
    const std::string suffix = "/Contents/bin";
    // "/opt/Demo.app/Contents/bin" loses its 13-character suffix and leaves "/opt/Demo.app". A
    // folder that is no longer than the suffix has nothing before it and is refused.
    if (executableFolder.size() <= suffix.size()
        || executableFolder.compare(executableFolder.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string app = executableFolder.substr(0, executableFolder.size() - suffix.size());
    // At least one character must stand before ".app".
    if (app.size() < 5 || app.compare(app.size() - 4, 4, ".app") != 0)
        return std::nullopt;
    return app;
}

std::optional<std::string> appFolder()
{
    return appFolderOf(executableFolder());
}

std::string path()
{
    const std::string folder = executableFolder();
    return appFolderOf(folder).value_or(folder);
}

std::optional<QString> string(const std::optional<PlistValue>& info, const char* key)
{
    if (!info)
        return std::nullopt;
    const PlistValue* value = info->find(QString::fromLatin1(key));
    if (!value || !value->is<QString>())
        return std::nullopt;
    return *value->get<QString>();
}

const std::optional<PlistValue>& runningInfo()
{
    // The first call settles the result for the whole run, even when it is nothing.
    static const std::optional<PlistValue> info = [] () -> std::optional<PlistValue> {
        const std::string folder = path();
        if (folder.empty())
            return std::nullopt;
        return bundleInfoDictionary(FileURL::fromPath(folder, true));
    }();
    return info;
}

const std::optional<QString>& shortVersion()
{
    static const std::optional<QString> version = string(runningInfo(), "CFBundleShortVersionString");
    return version;
}

} // namespace qs::MainBundle
