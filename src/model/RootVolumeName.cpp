/*
 * Keeps one process-wide answer for the root volume's name and fills it lazily. The first
 * current() hands the reader to a background task and returns the fallback. The task's answer
 * comes back with the generation it was started under, is stored if that still matches, and is
 * announced by didChange. setReader() swaps the reader and raises the generation, which cuts off a
 * read still under way.
 */
#include "model/RootVolumeName.h"

#include "platform/files/MountedVolumes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>

#include <utility>

namespace qs {

namespace {

struct RootVolumeState {
    RootVolumeName::Reader reader = RootVolumeName::readSystemLabel;
    std::optional<QString> label;
    // Each read gets its own generation, so that the answer of a reader replaced meanwhile
    // is dropped.
    int generation = 0;
    bool asked = false;
};

RootVolumeState& state()
{
    static RootVolumeState shared;
    return shared;
}

} // namespace

QString RootVolumeName::current()
{
    RootVolumeState& root = state();
    if (!root.asked) {
        // Set before the answer is known and left set when there is none, so a missing label is
        // not read again on each call; setReader() clears it.
        root.asked = true;
        Tasks::shared().run(
            qApp, [reader = root.reader](const CancellationToken&) { return reader(); },
            [generation = root.generation](std::optional<QString> label) {
                RootVolumeState& answered = state();
                if (generation != answered.generation || !label || label->isEmpty())
                    return;
                answered.label = std::move(label);
                NotificationCenter::defaultCenter().post(didChange);
            });
    }
    return root.label.value_or(fallback);
}

std::optional<QString> RootVolumeName::readSystemLabel()
{
    const MountedVolumes mounted;
    const std::optional<std::vector<MountedVolume>> volumes = mounted.volumes();
    if (!volumes)
        return std::nullopt;
    // A root entry whose resource values cannot be read is passed over, so a later root entry may
    // still answer.
    for (const MountedVolume& volume : *volumes)
        if (volume.url.isRoot())
            if (const std::optional<VolumeResourceValues> values = mounted.resourceValues(volume))
                return values->name;
    return std::nullopt;
}

RootVolumeName::Reader RootVolumeName::setReader(Reader reader)
{
    RootVolumeState& root = state();
    Reader previous = std::exchange(root.reader, std::move(reader));
    root.label.reset();
    root.asked = false;
    ++root.generation;
    return previous;
}

} // namespace qs
