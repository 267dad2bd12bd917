#pragma once

#include <QString>

#include <string>

namespace qs {

struct ReleaseManifest;

// A download in progress: an unnamed file in the download folder, so that nothing of it is left
// behind on any failure (it goes with its last descriptor). Given a name only once verified.
class DownloadFile {
public:
    // An unnamed file in folder, or in the temporary folder when folder's file system cannot
    // make unnamed files; throws qs::Error when neither gives one. folder() tells which.
    explicit DownloadFile(const std::string& folder);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    int fd() const { return m_fd; }
    const std::string& folder() const { return m_folder; }

    // Gives the file the name in its folder, replacing only a regular file (or a link) of that
    // name; anything else in the way fails. Returns the path; throws qs::Error.
    std::string link(const QString& name) const;

    // The user's download folder when it exists, otherwise the temporary folder.
    static std::string downloadFolder();
    // "Maplecot-Quillery-Desk-<version>.tar.xz".
    static QString fileName(const ReleaseManifest& manifest);

private:
    std::string m_folder;
    int m_fd = -1;
};

} // namespace qs
