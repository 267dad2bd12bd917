/*
 * Builds a list of drives from the system's mounts and prepares it for display. mounted() reads
 * and filters the mounts, and mountedInBackground() runs that same read as a task. ordered() and
 * displayNames() work only on the entries handed to them. Labels depend on the order of the
 * entries, so sort first when the first volume on screen should keep the plain name.
 */
#include "model/VolumeListing.h"

#include <QCollator>

#include <algorithm>
#include <unordered_map>

namespace qs::VolumeListing {

namespace {

bool qualifies(const FileURL& url)
{
    const std::string& path = url.path();
    if (path == "/" || path.starts_with("/System/Volumes"))
        return false;
    return MountedVolumes::isUnderVolumeRoot(path);
}

VolumeEntry makeEntry(const FileURL& url, const std::optional<VolumeResourceValues>& values)
{
    VolumeEntry entry;
    entry.url = url;
    // A label that is present but blank is kept here; displayNames() replaces it later.
    entry.name = values && values->name ? *values->name : url.lastPathComponentDisplay();
    entry.isInternal = values && values->isInternal.value_or(false);
    entry.isLocal = !values || values->isLocal.value_or(true);
    // An unknown isLocal is not equal to false, so only a volume reported as remote counts as
    // ejectable on that ground.
    entry.isEjectable = values && (values->isEjectable.value_or(false) || values->isLocal == false);
    return entry;
}

// Internal first, then external local, then network.
int volumeClass(const VolumeEntry& entry)
{
    if (entry.isInternal)
        return 0;
    return entry.isLocal ? 1 : 2;
}

// The file-name order people expect: case ignored, runs of digits compared by value.
int localizedStandardCompare(const QString& a, const QString& b)
{
    // Built on the first call and then kept, so a later change of the default locale does not
    // alter the order.
    static QCollator collator = [] {
        // Qt compares plain code points under the C locale, which would put Disk 10 before
        // Disk 2; the neutral English rules stand in for it.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b);
}

} // namespace

std::vector<VolumeEntry> mounted(const MountedVolumes& volumes)
{
    std::vector<VolumeEntry> entries;
    // An unreadable mount table gives the same empty result as one where no volume qualifies.
    const auto listed = volumes.volumes();
    if (!listed)
        return entries;
    for (const MountedVolume& volume : *listed)
        if (qualifies(volume.url))
            entries.push_back(makeEntry(volume.url, volumes.resourceValues(volume)));
    return entries;
}

TaskHandle mountedInBackground(QObject* context, std::function<void(std::vector<VolumeEntry>)> onResult,
    MountedVolumes volumes)
{
    return Tasks::shared().run(
        context, [volumes = std::move(volumes)](const CancellationToken&) { return mounted(volumes); },
        std::move(onResult));
}

std::vector<VolumeEntry> ordered(std::vector<VolumeEntry> entries)
{
    // Names that differ only in case compare as equal, so the mount path decides between them.
    std::stable_sort(entries.begin(), entries.end(), [](const VolumeEntry& a, const VolumeEntry& b) {
        if (volumeClass(a) != volumeClass(b))
            return volumeClass(a) < volumeClass(b);
        if (const int byName = localizedStandardCompare(a.name, b.name); byName != 0)
            return byName < 0;
        return a.url.path() < b.url.path();
    });
    return entries;
}

std::map<FileURL, QString> displayNames(const std::vector<VolumeEntry>& entries)
{
    std::map<FileURL, QString> result;
    std::unordered_map<QString, int> uses;
    for (const VolumeEntry& entry : entries) {
        const QString folderName = entry.url.lastPathComponentDisplay();
        QString base = entry.name.trimmed();
        if (base.isEmpty())
            base = folderName;
        if (base.isEmpty())
            base = QStringLiteral("Untitled");
        // Counts the trimmed base name: two volumes called Backup, mounted at Backup and Backup 1,
        // become "Backup" and "Backup (Backup 1)".
        const int count = uses[base]++;
        result[entry.url] = count == 0 ? base : base + QStringLiteral(" (") + folderName + QStringLiteral(")");
    }
    return result;
}

} // namespace qs::VolumeListing
