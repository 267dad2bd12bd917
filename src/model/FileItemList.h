#pragma once

#include "model/FileItem.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace qs {

// A list of file records that several holders share without copying: a pane's full listing
// and its unfiltered shown items are one vector. Copies share the same immutable records; a
// holder changes its list by assigning a new one. A large list is freed in the background,
// so replacing a big listing never stalls the main thread.
class FileItemList {
public:
    FileItemList() = default;
    FileItemList(std::vector<FileItem> items);
    FileItemList(std::initializer_list<FileItem> items) : FileItemList(std::vector<FileItem>(items)) { }

    const std::vector<FileItem>& vector() const { return m_items ? *m_items : none(); }
    operator const std::vector<FileItem>&() const { return vector(); }

    size_t size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const FileItem& operator[](size_t index) const { return vector()[index]; }
    const FileItem& front() const { return vector().front(); }
    std::vector<FileItem>::const_iterator begin() const { return vector().begin(); }
    std::vector<FileItem>::const_iterator end() const { return vector().end(); }
    void clear() { m_items.reset(); }

private:
    static const std::vector<FileItem>& none();
    std::shared_ptr<const std::vector<FileItem>> m_items;
};

} // namespace qs
