#pragma once

namespace qs {

// The cloud status of one item, as the status line and the download commands read it.
enum class CloudState {
    notInCloud, // not a cloud item, or its status cannot be read
    cloudOnly, // in the cloud and not downloaded
    downloading, // a download is running
    downloaded, // a current local copy whose changes are uploaded
    localChanges, // a local copy whose changes are not uploaded yet
};

} // namespace qs
