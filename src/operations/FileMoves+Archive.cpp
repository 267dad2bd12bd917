/*
 * Builds a zip archive or an alias in a staging folder inside the target folder, then moves the
 * finished result to its final name, so a half-written file never appears under that name. Both
 * operations pick a free name first, keep the staging folder registered while they work, and drop
 * it on success and on failure alike. An Error met while building comes back as a message in the
 * result instead of being thrown.
 */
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

#include <sys/stat.h>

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
    const FileURL preferred = folder.appendingPathComponent(preferredName);
    const std::string base = preferred.deletingPathExtension().lastPathComponent();
    const std::string extension = preferred.pathExtension();
    FileURL target = folder.appendingPathComponent(fittedName(base, {}, extension));
    // Numbering starts at 2 and goes between base and extension: when report.zip is taken, "report
    // 2.zip" is tried next, then "report 3.zip".
    for (long n = 2; entryExists(target); ++n)
        target = folder.appendingPathComponent(fittedName(base, " " + std::to_string(n), "zip"));
    return target;
}

// The line of an item left out of an archive: its path below the folder that holds the
// selected item, and what kind of item it is.
QString leftOutLine(const std::string& path, const FileURL& selected, mode_t mode)
{
    const std::string folder = selected.deletingLastPathComponent().path();
    // With /home/u/docs selected, folder is /home/u, so /home/u/docs/pipe is shown as docs/pipe. A
    // path that does not begin with that folder is shown whole.
    const std::string shown = path.rfind(folder + "/", 0) == 0 ? path.substr(folder.size() + 1) : path;
    QString kind;
    if (S_ISFIFO(mode))
        kind = QStringLiteral("it is a named pipe");
    else if (S_ISSOCK(mode))
        kind = QStringLiteral("it is a socket");
    else
        kind = QStringLiteral("it is a device file");
    return OperationErrors::displayName(shown) + QStringLiteral(": ") + kind
        + QStringLiteral(", which a zip archive cannot hold.");
}

} // namespace

ArchiveResult compressed(const std::vector<FileURL>& sources, const FileURL& folder,
                         const std::string& preferredName)
{
    const std::vector<FileURL> kept = normalizedSources(sources);
    // With nothing to pack, the result holds neither an archive nor a message, so a missing
    // message alone does not mean that an archive was made.
    if (kept.empty())
        return {};
    try {
        validateName(preferredName);
    } catch (const Error& error) {
        return {std::nullopt, error.message(), {}};
    }
    const FileURL destination = archiveDestination(folder, preferredName);
    // Every source is checked before the staging folder is made, so one unsuitable source refuses
    // the whole archive with nothing written.
    try {
        for (const FileURL& source : kept)
            validateDestination(source, folder);
    } catch (const Error& error) {
        return {std::nullopt, error.message(), {}};
    }

    // Stays empty until makeStagingDirectory returns; the handler below relies on this to know
    // whether there is a folder to drop.
    std::optional<FileURL> staging;
    QStringList leftOut;
    try {
        staging = makeStagingDirectory(folder);
        // The copies get a subfolder of their own because the archive is written beside them in
        // the same staging folder and must not be packed into itself.
        const FileURL contents = staging->appendingPathComponent(std::string(kContentsName), true);
        if (FileSystem::current().mkdirAt(AT_FDCWD, contents.c_str(), 0700) != 0)
            throwPosixError(errno, contents.path());
        // The items the archive cannot hold are not even copied: a device node could not be
        // made again without privileges anyway.
        const FileURL* copying = nullptr;
        TreeCopier copier({{}, {}, [&](const std::string& path, mode_t mode) {
            leftOut.append(leftOutLine(path, *copying, mode));
        }});
        for (const FileURL& source : kept) {
            // The callback above reads this pointer through its reference capture, so it has to be
            // set before each copy starts; until then it is null.
            copying = &source;
            copier.copy(source, uniqueDestination(source, contents));
        }
        const FileURL output = staging->appendingPathComponent(std::string(kArchiveName));
        ZipArchive::writeContents(contents, output);
        // The move refuses to replace, so a name taken since archiveDestination looked ends in an
        // error here and the other item survives.
        FileSystemMoves::moveItem(output, destination);
    } catch (const Error& error) {
        if (staging)
            dropStagingDirectory(*staging);
        return {std::nullopt, error.message(), {}};
    }
    dropStagingDirectory(*staging);
    return {destination, std::nullopt, leftOut};
}

AliasResult madeAlias(const FileURL& item, const FileURL& folder)
{
    const std::string name = item.lastPathComponent();
    // The suffix follows the whole name, extension included: photo.jpg gives "photo.jpg alias",
    // then "photo.jpg alias 2".
    FileURL destination = folder.appendingPathComponent(fittedName(name, " alias", {}));
    for (long n = 2; entryExists(destination); ++n)
        destination = folder.appendingPathComponent(fittedName(name, " alias " + std::to_string(n), {}));

    std::optional<FileURL> staging;
    try {
        // A missing item is reported before any staging folder exists, so the handler has nothing
        // to drop.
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
