#include "model/FileItemList.h"

#include "platform/foundation/FreedMemory.h"

namespace qs {

namespace {

// Freeing this many records takes milliseconds; such lists are freed in the background.
constexpr size_t backgroundFreeCount = 10000;

void release(const std::vector<FileItem>* items)
{
    if (items->size() < backgroundFreeCount) {
        delete items;
        return;
    }
    freeInBackground([items] { delete items; });
}

} // namespace

FileItemList::FileItemList(std::vector<FileItem> items)
    : m_items(new std::vector<FileItem>(std::move(items)), release)
{
}

const std::vector<FileItem>& FileItemList::none()
{
    static const std::vector<FileItem> empty;
    return empty;
}

} // namespace qs
