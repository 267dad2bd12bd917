// The facts of one item, each from its own Linux source: one statx, extended attributes, the
// image header, the media-facts helper, the recently-used list, the bundle's property list,
// the account databases, access(2), the immutable flag and the mount table.
#include "info/FileInfoReport.h"

#include "info/ImmutableFlag.h"
#include "model/FileItem.h"
#include "model/ICloudDrive.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/files/BundleInfo.h"
#include "platform/files/ContentTypes.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileStatus.h"
#include "platform/files/MediaFacts.h"
#include "platform/files/Packages.h"
#include "platform/files/TagAttribute.h"
#include "platform/foundation/PropertyList.h"
#include "platform/spotlight/RecentlyUsed.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QImageReader>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace qs {

namespace {

// Attribute values larger than this are not the texts we read.
constexpr ssize_t largestInfoAttribute = 64 * 1024;

// Asks for the size first, then reads into a buffer of that size. Nothing comes back when the
// attribute is missing, too large or unreadable; an attribute that exists without content gives an
// empty array, so callers can tell the two apart.
std::optional<QByteArray> infoAttribute(const ExtendedAttributeReader& reader, const std::string& path, const char* name)
{
    const ssize_t size = reader.size(path, name, false);
    if (size < 0 || size > largestInfoAttribute)
        return std::nullopt;
    QByteArray data(qsizetype(size), '\0');
    // Returns before the read because getxattr with a buffer size of 0 answers with the length
    // instead of reading.
    if (size == 0)
        return data;
    const ssize_t read = reader.read(path, name, data.data(), size_t(size), false);
    if (read < 0)
        return std::nullopt;
    // The value can change between the two calls. If it got shorter, the zero bytes left at the
    // end of the buffer are cut off here.
    data.truncate(qsizetype(read));
    return data;
}

std::optional<QString> infoAccountName(uint32_t uid)
{
    std::vector<char> buffer(16384);
    passwd record {};
    passwd* found = nullptr;
    // An unknown uid is not an error for getpwuid_r: it returns 0 and leaves found null, so both
    // are checked. The name points into the buffer and is copied before that is freed. A record
    // that does not fit the buffer gives no name.
    if (::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> infoGroupName(uint32_t gid)
{
    std::vector<char> buffer(16384);
    group record {};
    group* found = nullptr;
    // Works as for accounts: 0 with a null result means that no such group exists, and the name
    // must be copied while the buffer lives.
    if (::getgrgid_r(gid, &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->gr_name);
}

// Moves a Unix time to the 2001 epoch and keeps the nanoseconds as a fraction. A stamp one and a
// half seconds into 2001 gives 1.5; earlier dates come out negative.
double infoDate(const statx_timestamp& stamp)
{
    return double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9 - secondsFromUnixEpochTo2001;
}

// A volume is named after the folder it is mounted on, so "/media/usb" shows as "usb". The root
// has no such folder and takes the name the caller supplies.
QString volumeDisplayName(const std::string& path, const QString& rootVolumeName)
{
    if (path == "/")
        return rootVolumeName;
    return QFile::decodeName(FileURL::fromPath(path, true).lastPathComponent().c_str());
}

// The application the desktop opens an item with: the first the desktop's entries associate
// with its type, known by the name alone. The index is the one read last, taken on the main
// thread (the only thread that may look at it); sources made elsewhere name no application.
std::function<std::optional<FileInfoReport::Facts::Application>(const FileURL&)> desktopDefaultApplication()
{
    std::shared_ptr<const DesktopApplicationIndex> index;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        DesktopApplications::shared().load();
        index = DesktopApplications::shared().index();
    }
    // The lambda holds its own share of the index, so it can run on another thread, and after the
    // shared object has moved on to a newer index. The thread check above applies to making the
    // lambda, not to calling it.
    return [index](const FileURL& url) -> std::optional<FileInfoReport::Facts::Application> {
        if (!index)
            return std::nullopt;
        const std::vector<DesktopEntry> applications
            = index->applicationsFor(DesktopApplicationIndex::mimeTypesOf(url.path(), url.hasDirectoryPath()));
        if (applications.empty())
            return std::nullopt;
        const DesktopEntry& first = applications.front();
        return FileInfoReport::Facts::Application {
            FileURL::fromPath(QFile::encodeName(first.filePath).toStdString()), first.name, first.icon};
    };
}

} // namespace

// Call this on the main thread when the default application matters, because
// desktopDefaultApplication takes its index during this call. The attribute reader is not set
// here; read() falls back to the system's reader when there is none.
FileInfoReport::Facts::Sources FileInfoReport::Facts::Sources::system()
{
    Sources sources;
    sources.mountTable = [] { return MountTable::read(); };
    sources.access = [](const std::string& path, int mode) { return ::access(path.c_str(), mode) == 0; };
    sources.lockFlag = ImmutableFlag::read;
    sources.mediaDuration = MediaFacts::duration;
    sources.pdfPages = MediaFacts::pageCount;
    sources.defaultApplication = desktopDefaultApplication();
    sources.lastOpened = [](const std::string& path) -> std::optional<double> {
        // The local keeps the dates alive while the iterator into them is used. A path that is not
        // in the list has no date, which differs from a date of 0.
        const auto dates = RecentlyUsed::currentDates();
        const auto found = dates->find(path);
        if (found == dates->end())
            return std::nullopt;
        return found->second;
    };
    return sources;
}

// The attribute holds a property list whose root is a string, not bare text. Data that does not
// parse, a root of another type and an empty string all count as no comment.
std::optional<QString> FileInfoReport::Facts::decodeComment(const QByteArray& value)
{
    const auto decoded = PropertyList::read(value);
    if (!decoded || !decoded->is<QString>() || decoded->get<QString>()->isEmpty())
        return std::nullopt;
    return *decoded->get<QString>();
}

QStringList FileInfoReport::Facts::decodeWhereFroms(const QByteArray& propertyList)
{
    const auto decoded = PropertyList::read(propertyList);
    if (!decoded || !decoded->is<PlistArray>())
        return {};
    QStringList texts;
    for (const PlistValue& value : *decoded->get<PlistArray>()) {
        // All or nothing: a single element that is not a string discards the texts already
        // gathered, so a list is never shown in part.
        if (!value.is<QString>())
            return {};
        texts.append(*value.get<QString>());
    }
    return texts;
}

// Climbs from the item's parent to the nearest mount point or the root, then reverses the names so
// that the volume comes first. With a volume on "/media/usb", the item "/media/usb/Photos/a.jpg"
// collects "Photos" and "usb" and returns "usb", "Photos".
QStringList FileInfoReport::Facts::whereComponentsOf(
    const FileURL& url, const std::vector<MountEntry>& mounts, const QString& rootVolumeName)
{
    std::set<std::string> mountPoints;
    for (const MountEntry& entry : mounts)
        mountPoints.insert(entry.mountPoint);
    const std::string containers = ICloudDrive::containersURL().standardized().path();
    QStringList names;
    // Starts at the parent, so an item that is itself a mount point is placed in the volume around
    // it: "/media/usb" gives the root volume's name, then "media".
    FileURL current = url.standardized().deletingLastPathComponent();
    while (true) {
        const std::string& path = current.path();
        if (path == "/" || mountPoints.count(path)) {
            names.append(volumeDisplayName(path, rootVolumeName));
            break;
        }
        const FileURL parent = current.deletingLastPathComponent();
        // A "Documents" folder two levels below the containers folder would say little under its
        // own name. It takes its display name or, failing that, the name of the folder it lies in.
        if (current.lastPathComponent() == "Documents"
            && parent.deletingLastPathComponent().standardized().path() == containers) {
            names.append(ICloudDrive::displayName(current).value_or(
                QFile::decodeName(parent.lastPathComponent().c_str())));
        } else {
            names.append(QFile::decodeName(current.lastPathComponent().c_str()));
        }
        // Ends the climb when going up no longer changes the path or leaves nothing. Without this
        // a path that never meets "/" or a mount point would loop forever.
        if (parent.path() == path || parent.isEmpty())
            break;
        current = parent;
    }
    std::reverse(names.begin(), names.end());
    return names;
}

// Gathers the facts one after another, and a source that fails or is unset leaves its own fact at
// the default without stopping the rest. Even when statx fails, attributes, access and location
// are still asked for; the steps that need a regular file or a folder are then skipped.
FileInfoReport::Facts FileInfoReport::Facts::read(const FileURL& given, const Sources& sources)
{
    const ExtendedAttributeReader& attributes
        = sources.attributes ? *sources.attributes : ExtendedAttributeReader::system();
    Facts facts;
    // Standardizing works on the path, so the caller's word on whether this is a folder is passed
    // along separately.
    facts.url = FileURL::fromPath(given.standardized().path(), given.hasDirectoryPath());
    const std::string& path = facts.url.path();
    facts.fileName = path == "/" ? QStringLiteral("/") : QFile::decodeName(facts.url.lastPathComponent().c_str());
    facts.displayName = facts.url.isRoot() ? sources.rootVolumeName
                                           : ICloudDrive::displayName(facts.url).value_or(facts.fileName);

    // One statx: type, sizes, dates, owner and mode. A final link is described itself.
    struct statx status {};
    // AT_NO_AUTOMOUNT keeps a look at an automount point from mounting it. The birth time is not
    // among the basic stats and has to be requested by its own bit.
    const bool examined = ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                              STATX_BASIC_STATS | STATX_BTIME, &status)
        == 0;
    bool isRegular = false;
    if (examined) {
        const mode_t type = status.stx_mode & S_IFMT;
        isRegular = type == S_IFREG;
        facts.isFolder = type == S_IFDIR;
        // A package is a folder with a package extension, so a regular file with such a name is
        // not one. Later steps rely on isPackage implying isFolder.
        facts.isPackage = facts.isFolder && isPackageExtension(facts.url.pathExtension());
        const FileStatus::Type statusType = isRegular ? FileStatus::Type::regular
            : facts.isFolder                          ? FileStatus::Type::directory
            : type == S_IFLNK                         ? FileStatus::Type::symbolicLink
                                                      : FileStatus::Type::other;
        // A name the database has no type for is a document, as in the list.
        facts.kind = ContentTypes::kindDescription(facts.url.lastPathComponent(), statusType, facts.isPackage, status.stx_mode)
                         .value_or(QStringLiteral("Document"));
        // For a folder these numbers would describe the directory entry itself, not what it
        // contains, so both are left unset.
        if (!facts.isFolder) {
            facts.logicalSize = int64_t(status.stx_size);
            // stx_blocks counts units of 512 bytes whatever the block size of the file system: 8
            // blocks are 4096 bytes. The result can be above the logical size through rounding up
            // to blocks, or below it for a sparse file.
            facts.allocatedSize = int64_t(status.stx_blocks) * 512;
        }
        // Not every file system records a birth time. The mask says whether the field was filled;
        // without the check a zero stamp would show as a date in 1970.
        if (status.stx_mask & STATX_BTIME)
            facts.created = infoDate(status.stx_btime);
        if (status.stx_mask & STATX_MTIME)
            facts.modified = infoDate(status.stx_mtime);
        facts.owner = infoAccountName(status.stx_uid);
        facts.group = infoGroupName(status.stx_gid);
        // Drops the file type bits and keeps the permissions with setuid, setgid and sticky:
        // 0100644 becomes 0644.
        facts.permissions = int(status.stx_mode & 07777);
        if ((isRegular || facts.isFolder) && sources.lockFlag)
            facts.isLocked = sources.lockFlag(path).value_or(false);
    }

    if (const auto tags = infoAttribute(attributes, path, TagAttribute::name))
        facts.tags = TagAttribute::parse(*tags);
    facts.comment = FileItem::finderComment(facts.url, attributes);
    // The order is the preference: the address of the file itself comes before the page that led
    // to it. The first one that is not blank wins, and the property list below is read only when
    // neither gave anything.
    for (const char* name : {"user.xdg.origin.url", "user.xdg.referrer.url"}) {
        if (const auto origin = infoAttribute(attributes, path, name); origin && !origin->trimmed().isEmpty()) {
            facts.whereFrom = QStringList {QString::fromUtf8(origin->trimmed())};
            break;
        }
    }
    if (facts.whereFrom.isEmpty())
        if (const auto froms = infoAttribute(attributes, path, "user.com.apple.metadata:kMDItemWhereFroms"))
            facts.whereFrom = decodeWhereFroms(*froms);
    if (isRegular) {
        // The header only: the image is never decoded.
        QImageReader reader(QFile::decodeName(path.c_str()));
        const QSize size = reader.size();
        // The reader answers with an invalid size, -1 by -1, for a file that is no image it knows,
        // so both sides must be positive.
        if (size.width() > 0 && size.height() > 0)
            facts.pixelSize = PixelSize {size.width(), size.height()};
    }
    if (sources.lastOpened)
        facts.lastOpened = sources.lastOpened(path);
    if (isRegular) {
        // Judged by the name, as the kind is: the helper reads only what the name promises.
        const QString type = ContentTypes::mimeTypeName(facts.url.lastPathComponent()).value_or(QString());
        if (sources.mediaDuration && (type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("video/"))))
            facts.duration = sources.mediaDuration(path);
        if (sources.pdfPages && type == QLatin1String("application/pdf"))
            facts.pages = sources.pdfPages(path);
    }

    // The type is checked before the value is taken, because a property list may hold something
    // other than a string under this key.
    if (facts.isPackage)
        if (const auto info = bundleInfoDictionary(facts.url))
            if (const PlistValue* version = info->find(QStringLiteral("CFBundleShortVersionString"));
                version && version->is<QString>())
                facts.version = *version->get<QString>();

    // access(2) follows a final link and statx above did not. For a link these two answers
    // describe its target, while the permissions are those of the link.
    if (sources.access) {
        facts.canRead = sources.access(path, R_OK);
        facts.canWrite = sources.access(path, W_OK);
    }
    // Ordinary folders are not asked about; packages are, since they are treated like documents
    // although they are folders.
    if (sources.defaultApplication && (!facts.isFolder || facts.isPackage))
        facts.defaultApp = sources.defaultApplication(facts.url);

    // The table is read once for both uses below, so the location and the volume facts agree even
    // if something is mounted meanwhile. Without a table the climb finds no mount points and goes
    // on to the root.
    const std::optional<std::string> table = sources.mountTable ? sources.mountTable() : std::nullopt;
    const std::vector<MountEntry> mounts = table ? MountTable::parse(*table) : std::vector<MountEntry> {};
    facts.whereComponents = whereComponentsOf(facts.url, mounts, sources.rootVolumeName);
    if (facts.isFolder && table)
        facts.volume = readVolume(facts.url, *table);
    return facts;
}

// For callers without a mount table at hand: takes a fresh one and leaves the work to the other
// overload.
std::optional<FileInfoReport::Facts::Volume> FileInfoReport::Facts::readVolume(const FileURL& url)
{
    const std::optional<std::string> table = MountTable::read();
    if (!table)
        return std::nullopt;
    return readVolume(url, *table);
}

// Answers for a mount point itself, not for folders inside a volume, because the path must equal
// the entry's mount point exactly. With "/media/usb" mounted, "/media/usb/Photos" gives nothing.
std::optional<FileInfoReport::Facts::Volume> FileInfoReport::Facts::readVolume(const FileURL& url, const std::string& mountTable)
{
    const std::string path = url.standardized().path();
    std::optional<std::string> type;
    // The mount on top is the one the path shows: the last of the table at that point.
    for (const MountEntry& entry : MountTable::parse(mountTable))
        if (entry.mountPoint == path)
            type = entry.fileSystemType;
    if (!type)
        return std::nullopt;
    struct statvfs facts {};
    // File systems without storage of their own, such as proc, report 0 blocks and have no
    // capacity to show.
    if (::statvfs(path.c_str(), &facts) != 0 || facts.f_blocks == 0)
        return std::nullopt;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is 0. With 1000000
    // blocks of 4096 bytes the capacity is 4096000000.
    const auto blockSize = int64_t(facts.f_frsize ? facts.f_frsize : facts.f_bsize);
    Volume volume;
    volume.format = type->empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(*type));
    volume.capacity = int64_t(facts.f_blocks) * blockSize;
    // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
    // fill and may be less than capacity minus used space.
    volume.available = int64_t(facts.f_bavail) * blockSize;
    return volume;
}

} // namespace qs
