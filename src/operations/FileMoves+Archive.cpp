#include "operations/FileMoves.h"

#include "operations/OperationError.h"
#include "operations/StagingFolders.h"
#include "platform/files/AliasFiles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemMoves.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/PosixError.h"
#include "platform/files/TreeCopier.h"
#include "platform/files/ZipArchive.h"

#include <cerrno>

#include <fcntl.h>

namespace qs::FileMoves {

namespace {

// Names of the children of the staging folders of compress and make alias.
constexpr const char* kContentsName = "contents";
constexpr const char* kArchiveName = "output.zip";
constexpr const char* kAliasName = "alias";

FileURL makeStagingDirectory(const FileURL& folder)
{
    const FileURL staging = StagingFolders::newFolderURL(folder);
    StagingFolders::create(staging);
    StagingFolders::insert(staging);
    return staging;
}

// Unregisters and removes a staging folder of compress or make alias; a failure of the
// removal leaves it for the sweep.
void dropStagingDirectory(const FileURL& staging)
{
    StagingFolders::remove(staging);
    try {
        FileSystemRemoval::removeItem(staging);
    } catch (const Error&) {
    }
}

FileURL archiveDestination(const FileURL& folder, const std::string& preferredName)
{
    FileURL target = folder.appendingPathComponent(preferredName);
    const std::string base = target.deletingPathExtension().lastPathComponent();
    for (long n = 2; entryExists(target); ++n)
        target = folder.appendingPathComponent(base + " " + std::to_string(n) + ".zip");
    return target;
}

} // namespace

ArchiveResult compressed(const std::vector<FileURL>& sources, const FileURL& folder,
                         const std::string& preferredName)
{
    const std::vector<FileURL> kept = normalizedSources(sources);
    if (kept.empty())
        return {};
    try {
        validateName(preferredName);
    } catch (const Error& error) {
        return {std::nullopt, error.message()};
    }
    const FileURL destination = archiveDestination(folder, preferredName);
    try {
        for (const FileURL& source : kept)
            validateDestination(source, folder);
    } catch (const Error& error) {
        return {std::nullopt, error.message()};
    }

    std::optional<FileURL> staging;
    try {
        staging = makeStagingDirectory(folder);
        const FileURL contents = staging->appendingPathComponent(std::string(kContentsName), true);
        if (FileSystem::current().mkdirAt(AT_FDCWD, contents.c_str(), 0700) != 0)
            throwPosixError(errno, contents.path());
        TreeCopier copier;
        for (const FileURL& source : kept)
            copier.copy(source, uniqueDestination(source, contents));
        const FileURL output = staging->appendingPathComponent(std::string(kArchiveName));
        ZipArchive::writeContents(contents, output);
        FileSystemMoves::moveItem(output, destination);
    } catch (const Error& error) {
        if (staging)
            dropStagingDirectory(*staging);
        return {std::nullopt, error.message()};
    }
    dropStagingDirectory(*staging);
    return {destination, std::nullopt};
}

AliasResult madeAlias(const FileURL& item, const FileURL& folder)
{
    const std::string name = item.lastPathComponent();
    FileURL destination = folder.appendingPathComponent(name + " alias");
    for (long n = 2; entryExists(destination); ++n)
        destination = folder.appendingPathComponent(name + " alias " + std::to_string(n));

    std::optional<FileURL> staging;
    try {
        if (!entryExists(item))
            throwPosixError(ENOENT, item.path());
        staging = makeStagingDirectory(folder);
        const FileURL alias = staging->appendingPathComponent(std::string(kAliasName));
        AliasFiles::write(item, alias);
        FileSystemMoves::moveItem(alias, destination);
    } catch (const Error& error) {
        if (staging)
            dropStagingDirectory(*staging);
        return {std::nullopt, OperationErrors::displayName(name) + QStringLiteral(": ") + error.message()};
    }
    dropStagingDirectory(*staging);
    return {destination, std::nullopt};
}

} // namespace qs::FileMoves
