#pragma once

#include "model/RootVolumeName.h"
#include "platform/files/MountTable.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qs {

class ExtendedAttributeReader;
struct FileItem;

// Everything the info window shows, already turned into text: built from the facts of one
// item or as a summary of several. Building it reads the disk: never on the main thread.
struct FileInfoReport {
    // The raw facts of one item. Each source is read on its own; one that fails leaves only its
    // own facts at their empty values. Dates are seconds since 2001-01-01 UTC.
    struct Facts {
        // A mounted volume's format and capacities, in bytes.
        struct Volume {
            std::optional<QString> format;
            int64_t capacity = 0;
            int64_t available = 0;
            friend bool operator==(const Volume&, const Volume&) = default;
        };
        struct PixelSize {
            int64_t width = 0;
            int64_t height = 0;
            friend bool operator==(const PixelSize&, const PixelSize&) = default;
        };
        // The application that opens an item, as its desktop entry names it.
        struct Application {
            FileURL url; // the desktop entry
            QString name;
            QString iconName;
            friend bool operator==(const Application&, const Application&) = default;
        };

        FileURL url;
        QString displayName;
        QString fileName;
        bool isFolder = false;
        bool isPackage = false;
        std::optional<QString> kind;
        std::optional<int64_t> logicalSize;
        std::optional<int64_t> allocatedSize;
        std::optional<double> created;
        std::optional<double> modified;
        std::optional<double> lastOpened;
        QStringList whereComponents;
        QStringList tags;
        bool isLocked = false;
        bool isExtensionHidden = false;
        std::optional<QString> comment;
        QStringList whereFrom;
        std::optional<PixelSize> pixelSize;
        std::optional<double> duration;
        std::optional<int64_t> pages;
        std::optional<QString> version;
        std::optional<QString> owner;
        std::optional<QString> group;
        std::optional<int> permissions;
        bool canRead = false;
        bool canWrite = false;
        std::optional<Application> defaultApp;
        std::optional<Volume> volume;

        // Records of the same item at the same modification time are equal, whatever else
        // they say.
        friend bool operator==(const Facts& a, const Facts& b) { return a.url == b.url && a.modified == b.modified; }

        // Where the facts come from. Tests replace any of them.
        struct Sources {
            const ExtendedAttributeReader* attributes = nullptr; // nullptr: the kernel's
            std::function<std::optional<std::string>()> mountTable;
            // access(2) of a byte path: true when allowed.
            std::function<bool(const std::string& path, int mode)> access;
            // The immutable flag of a regular file or folder; nothing when it cannot be read.
            std::function<std::optional<bool>(const std::string& path)> lockFlag;
            std::function<std::optional<Application>(const FileURL&)> defaultApplication;
            std::function<std::optional<double>(const std::string& path)> lastOpened;
            // The play length of an audio or video file and the page count of a PDF.
            std::function<std::optional<double>(const std::string& path)> mediaDuration;
            std::function<std::optional<int64_t>(const std::string& path)> pdfPages;
            // The name of the volume at "/" (RootVolumeName), known on the main thread only:
            // the info window fills it in when it asks for a report.
            QString rootVolumeName = RootVolumeName::fallback;
            // The system's sources: the kernel, /proc/self/mountinfo, the recently-used list,
            // the media-facts helper, the desktop's application entries (only when made on
            // the main thread).
            static Sources system();
        };

        // Gathers every fact of the item at url. Never fails. Reads the disk.
        static Facts read(const FileURL& url, const Sources& sources = Sources::system());

        // The volume whose root the URL is, when it is a mount point of the mount table and
        // its capacity can be read (statvfs): the format is the file system's type, the
        // available bytes those an unprivileged user may take. Nothing for any other URL.
        // Reads the mount table and the file system: never on the main thread.
        static std::optional<Volume> readVolume(const FileURL& url);
        // The same over a given mount table text (tests).
        static std::optional<Volume> readVolume(const FileURL& url, const std::string& mountTable);

        // The names of the item's enclosing folders from its volume down to its own folder:
        // a volume by its mount point's name ("/" by rootVolumeName), an app container's
        // Documents folder by its application's name.
        static QStringList whereComponentsOf(
            const FileURL& url, const std::vector<MountEntry>& mounts, const QString& rootVolumeName);

        // The Finder-comment and download-source attributes, decoded (also for the fuzzer).
        static std::optional<QString> decodeComment(const QByteArray& value);
        static QStringList decodeWhereFroms(const QByteArray& propertyList);
    };

    struct Row {
        QString label; // empty: a free-text row
        QString value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Section {
        QString title;
        std::vector<Row> rows;
        friend bool operator==(const Section&, const Section&) = default;
    };

    QString title;
    std::optional<QString> headerSize;
    std::optional<QString> headerSubtitle;
    QStringList tags;
    std::vector<Section> sections;
    std::vector<FileURL> measures;
    std::optional<bool> isLocked;
    std::optional<Facts::Application> defaultApp;
    bool isPackageItem = false;
    friend bool operator==(const FileInfoReport&, const FileInfoReport&) = default;

    // Nothing for no URLs; one item's report; the summary of several. Reads the disk.
    static std::optional<FileInfoReport> make(
        const std::vector<FileURL>& urls, const Facts::Sources& sources = Facts::Sources::system());
    static FileInfoReport make(const Facts& facts);
    // whereOfFirst: the first item's enclosing folders, asked only when every item shares one
    // folder.
    static FileInfoReport make(const std::vector<FileItem>& items, const std::function<QStringList()>& whereOfFirst);
    // "1,234,567 bytes (1.3 MB on disk)".
    static QString fileSize(int64_t logical, std::optional<int64_t> allocated);
    static std::vector<Row> sharing(const Facts& facts);
    // "Read & Write", "Read only", "Write only (Drop Box)", "No Access".
    static QString accessText(bool read, bool write);
    // "January 31, 2026 at 9:05 AM" in the current locale.
    static QString longDateText(double date);
    // "1:00:00" from an hour on, "4:05" below.
    static QString durationText(double seconds);
};

} // namespace qs
