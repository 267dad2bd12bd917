// Reading the desktop's recently-used list.
#include "platform/spotlight/RecentlyUsed.h"

#include "platform/files/FileStatus.h"
#include "platform/foundation/FileURL.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace qs::RecentlyUsed {

namespace {

// "2024-05-01T10:00:00.123456Z": Qt reads at most milliseconds, so longer fractions are cut.
std::optional<double> bookmarkStampDate(QStringView text)
{
    QString stamp = text.toString();
    // For "2024-05-01T10:00:00.123456Z" the dot is at 19 and the digits end at 26, so characters 0
    // to 22 are kept and "Z" is joined back on. The min keeps a short fraction such as ".5Z" from
    // losing its zone.
    if (const qsizetype dot = stamp.indexOf(QLatin1Char('.')); dot >= 0) {
        qsizetype end = dot + 1;
        while (end < stamp.size() && stamp[end].isDigit())
            ++end;
        stamp = stamp.left(std::min(end, dot + 4)) + stamp.mid(end);
    }
    const QDateTime date = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return double(date.toMSecsSinceEpoch()) / 1000.0 - secondsFromUnixEpochTo2001;
}

// A missing or unreadable stamp leaves latest as it was, so calls can be chained over several
// attributes in any order.
void keepLatestStamp(std::optional<double>& latest, const QXmlStreamAttributes& attributes, QLatin1String name)
{
    if (!attributes.hasAttribute(name))
        return;
    if (const std::optional<double> date = bookmarkStampDate(attributes.value(name)))
        if (!latest || *date > *latest)
            latest = date;
}

// The status and both lists come from one refresh and are replaced together. The pointers stay
// null until the first refresh.
struct RecentlyUsedCache {
    std::optional<FileStatus> status;
    std::shared_ptr<const std::vector<RecentlyUsedEntry>> entries;
    std::shared_ptr<const std::unordered_map<std::string, double>> dates;
};

// Two absent statuses count as the same, so the empty list of a missing file stays cached. The
// status change date also catches a rewrite that keeps the size and puts the modification date
// back.
bool isSameRecentlyUsedFile(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->inode == b->inode && a->device == b->device && a->size == b->size
        && a->modificationDate == b->modificationDate && a->statusChangeDate == b->statusChangeDate;
}

// Callers must hold recentlyUsedCacheLock() while they use the reference; nothing here takes it.
RecentlyUsedCache& recentlyUsedCache()
{
    static RecentlyUsedCache cached;
    return cached;
}

std::mutex& recentlyUsedCacheLock()
{
    static std::mutex lock;
    return lock;
}

void refreshRecentlyUsedCache()
{
    const std::string path = defaultPath();
    // Taken before the read: if the file changes in between, the stored status is the older one
    // and the next call reads again.
    const std::optional<FileStatus> status = readFileStatus(path, FollowLinks::no);
    RecentlyUsedCache& cached = recentlyUsedCache();
    // Without the check on entries, a list missing at the first call would match the empty initial
    // status and leave null pointers to hand out.
    if (cached.entries && isSameRecentlyUsedFile(status, cached.status))
        return;
    // A failed read is cached as an empty list and is not tried again until the status changes.
    auto entries = std::make_shared<std::vector<RecentlyUsedEntry>>(read(path).value_or(std::vector<RecentlyUsedEntry> {}));
    auto dates = std::make_shared<std::unordered_map<std::string, double>>();
    for (const RecentlyUsedEntry& entry : *entries)
        if (entry.lastUsed) {
            // emplace leaves an existing date alone, so a path listed with 100 and then 250 needs
            // the update below to end at 250.
            auto [position, inserted] = dates->emplace(entry.path, *entry.lastUsed);
            if (!inserted && *entry.lastUsed > position->second)
                position->second = *entry.lastUsed;
        }
    // Snapshots handed out earlier stay valid, since their holders share ownership of the old
    // lists.
    cached = RecentlyUsedCache {status, std::move(entries), std::move(dates)};
}

} // namespace

std::vector<RecentlyUsedEntry> parse(const QByteArray& xml)
{
    std::vector<RecentlyUsedEntry> entries;
    QXmlStreamReader reader(xml);
    // The bookmark being read, filled at its start tag and stored at its end tag. It stays empty
    // for a skipped bookmark, whose application stamps are then ignored. If the text breaks off
    // inside a bookmark, that one is not stored.
    std::optional<RecentlyUsedEntry> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (name == QLatin1String("bookmark") && reader.namespaceUri().isEmpty()) {
                open.reset();
                const QString href = attributes.value(QLatin1String("href")).toString();
                if (!href.startsWith(QLatin1String("file://")))
                    continue;
                const std::optional<FileURL> url = FileURL::fromAbsoluteString(href);
                if (!url || url->path().empty())
                    continue;
                open = RecentlyUsedEntry {url->path(), std::nullopt};
                keepLatestStamp(open->lastUsed, attributes, QLatin1String("added"));
                keepLatestStamp(open->lastUsed, attributes, QLatin1String("modified"));
                keepLatestStamp(open->lastUsed, attributes, QLatin1String("visited"));
            } else if (name == QLatin1String("application") && open) {
                keepLatestStamp(open->lastUsed, attributes, QLatin1String("modified"));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("bookmark")
            && reader.namespaceUri().isEmpty()) {
            if (open) {
                // A directory URL keeps its trailing slash off the path.
                if (open->path.size() > 1 && open->path.back() == '/')
                    open->path.pop_back();
                entries.push_back(std::move(*open));
            }
            // Moving the entry out leaves the optional engaged, so it must be cleared or later
            // application elements would still be taken as its own.
            open.reset();
        }
    }
    return entries;
}

std::string defaultPath()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (dataHome + QStringLiteral("/recently-used.xbel")).toStdString();
}

std::optional<std::vector<RecentlyUsedEntry>> read(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; O_NOFOLLOW makes it fail
    // when the last path component is a link.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    QByteArray data;
    // Checked on the open descriptor, so the answer concerns the very file that is read, even if
    // the path is replaced meanwhile.
    bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxFileSize;
    if (ok) {
        data.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        // One read may return fewer bytes than asked for, so it repeats until the size from fstat
        // is reached. An interrupted call is retried; end of file or another error ends the loop.
        while (done < data.size()) {
            const ssize_t count = ::read(descriptor, data.data() + done, size_t(data.size() - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            done += count;
        }
        // Drops the unfilled tail when fewer bytes came than fstat announced.
        data.truncate(done);
    }
    ::close(descriptor);
    if (!ok)
        return std::nullopt;
    return parse(data);
}

// The lock covers both the refresh and the copy of the pointer; the caller then reads the
// unchanging snapshot without it.
std::shared_ptr<const std::vector<RecentlyUsedEntry>> current()
{
    std::lock_guard guard(recentlyUsedCacheLock());
    refreshRecentlyUsedCache();
    return recentlyUsedCache().entries;
}

// Entries without a last use have no key here. The file may change between a call to current() and
// this one, so the two results can come from different reads.
std::shared_ptr<const std::unordered_map<std::string, double>> currentDates()
{
    std::lock_guard guard(recentlyUsedCacheLock());
    refreshRecentlyUsedCache();
    return recentlyUsedCache().dates;
}

} // namespace qs::RecentlyUsed
