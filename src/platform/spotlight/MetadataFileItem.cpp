// An entry on disk as the query engine reads it, lazily.
#include "platform/spotlight/MetadataFileItem.h"

#include "platform/files/Packages.h"
#include "platform/files/TagAttribute.h"
#include "platform/spotlight/MetadataContentTypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qs {

namespace {

// Answers questions about one entry's attributes, going to the disk when a question first needs
// it. Callers ask through values(), where sizes and file dates rest on status(), type questions on
// typeTree(), which in turn needs type() and isPackage(), and text on readText(). Status, type and
// tree are kept after the first reading; tags and text are read anew for each question. The folder
// descriptor and the map of last-used dates are borrowed, so both must outlive the item's use.
double statxDate(const struct statx_timestamp& stamp)
{
    return double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9 - secondsFromUnixEpochTo2001;
}

std::string itemNameExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // Hidden names such as .profile and names ending in a dot have no extension; a.tar.gz gives
    // gz.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

} // namespace

MetadataFileItem::MetadataFileItem(int folder, std::string name, std::string path,
    std::optional<FileStatus::Type> knownType, const std::unordered_map<std::string, double>* lastUsedDates)
    : folder_(folder), name_(std::move(name)), path_(std::move(path)), knownType_(knownType), lastUsedDates_(lastUsedDates)
{
}

const std::optional<FileStatus>& MetadataFileItem::status()
{
    if (statusRead_)
        return status_;
    // Noted before the call, so that a failure is remembered too: an entry that is gone stays
    // without a status and is not asked for again.
    statusRead_ = true;
    struct statx raw {};
    if (::statx(folder_, name_.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &raw) != 0)
        return status_;
    FileStatus status;
    if (S_ISREG(raw.stx_mode))
        status.type = FileStatus::Type::regular;
    else if (S_ISDIR(raw.stx_mode))
        status.type = FileStatus::Type::directory;
    else if (S_ISLNK(raw.stx_mode))
        status.type = FileStatus::Type::symbolicLink;
    status.mode = raw.stx_mode;
    status.size = int64_t(raw.stx_size);
    status.inode = raw.stx_ino;
    // Major number in the upper 32 bits, minor in the lower: device 8:1 becomes 8 * 4294967296 + 1
    // = 34359738369.
    status.device = (uint64_t(raw.stx_dev_major) << 32) | raw.stx_dev_minor;
    status.modificationDate = statxDate(raw.stx_mtime);
    status.statusChangeDate = statxDate(raw.stx_ctime);
    // Some file systems report no birth time; without one the date stays unset and values() gives
    // nothing for it.
    if (raw.stx_mask & STATX_BTIME)
        status.creationDate = statxDate(raw.stx_btime);
    status_ = status;
    return status_;
}

FileStatus::Type MetadataFileItem::type()
{
    if (knownType_)
        return *knownType_;
    const std::optional<FileStatus>& known = status();
    knownType_ = known ? known->type : FileStatus::Type::other;
    return *knownType_;
}

bool MetadataFileItem::isPackage()
{
    return type() == FileStatus::Type::directory && isPackageExtension(itemNameExtension(name_));
}

const std::vector<QString>& MetadataFileItem::typeTree()
{
    // The name may be an absolute path, of which the last component counts. Without a slash rfind
    // gives npos, and adding 1 wraps to 0, so the whole name is taken.
    if (!typeTree_)
        typeTree_ = MetadataContentTypes::tree(name_.substr(name_.rfind('/') + 1), type(), isPackage());
    return *typeTree_;
}

std::optional<QString> MetadataFileItem::readText()
{
    const std::vector<QString>& tree = typeTree();
    if (type() != FileStatus::Type::regular
        || std::find(tree.begin(), tree.end(), QStringLiteral("public.text")) == tree.end())
        return std::nullopt;
    // A FIFO or device under a text name must never block the walk: O_NONBLOCK for the open,
    // and the descriptor's own status decides before anything is read.
    const int descriptor = ::openat(folder_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat opened {};
    QByteArray bytes;
    if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // A file of 40 MiB is read up to 16777216 bytes. The size is taken once, so what is
        // appended during the reading is left out.
        bytes.resize(qsizetype(std::min<uint64_t>(uint64_t(opened.st_size), maxTextBytes)));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::read(descriptor, bytes.data() + done, size_t(bytes.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            // End of file, when the file shrank meanwhile, or an error: what was read so far is
            // kept.
            if (count <= 0)
                break;
            done += count;
        }
        bytes.truncate(done);
    }
    ::close(descriptor);
    // A cut within a multi-byte character decodes to a replacement character at the end. An empty
    // file gives an empty text rather than no value.
    return QString::fromUtf8(bytes);
}

std::optional<std::string_view> MetadataFileItem::nameBytes()
{
    // The view points into name_, so it is valid only while this item lives.
    const std::string_view name(name_);
    return name.substr(name.rfind('/') + 1);
}

std::optional<MetadataValues> MetadataFileItem::values(MetadataAttribute attribute)
{
    const std::string shownName = name_.substr(name_.rfind('/') + 1);
    switch (attribute) {
    case MetadataAttribute::fsName:
    case MetadataAttribute::displayName:
        // Names that are not UTF-8 compare by their lossy decoding; results keep the bytes.
        return MetadataValues::text(QString::fromUtf8(shownName));
    case MetadataAttribute::path:
        return MetadataValues::text(QString::fromUtf8(path_));
    case MetadataAttribute::size:
        if (status())
            return MetadataValues::of(double(status_->size));
        return std::nullopt;
    case MetadataAttribute::modificationDate:
        if (status())
            return MetadataValues::of(status_->modificationDate);
        return std::nullopt;
    case MetadataAttribute::creationDate:
        if (status() && status_->creationDate)
            return MetadataValues::of(*status_->creationDate);
        return std::nullopt;
    case MetadataAttribute::lastUsedDate:
        if (lastUsedDates_)
            if (const auto found = lastUsedDates_->find(path_); found != lastUsedDates_->end())
                return MetadataValues::of(found->second);
        return std::nullopt;
    case MetadataAttribute::contentType:
        // front() relies on the tree having at least one identifier, which
        // MetadataContentTypes::tree ensures.
        return MetadataValues::text(typeTree().front());
    case MetadataAttribute::contentTypeTree:
        return MetadataValues {typeTree(), std::nullopt};
    case MetadataAttribute::userTags: {
        const std::optional<QStringList> tags = TagAttribute::read(path_);
        if (!tags || tags->isEmpty())
            return std::nullopt;
        return MetadataValues {std::vector<QString>(tags->begin(), tags->end()), std::nullopt};
    }
    case MetadataAttribute::textContent:
        if (std::optional<QString> text = readText())
            return MetadataValues::text(std::move(*text));
        return std::nullopt;
    case MetadataAttribute::groupId:
        return MetadataValues::of(MetadataContentTypes::groupId(typeTree()));
    case MetadataAttribute::shareOwner:
    case MetadataAttribute::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qs
