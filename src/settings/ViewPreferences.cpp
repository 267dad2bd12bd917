#include "settings/ViewPreferences.h"

#include <algorithm>
#include <map>

namespace qs {

namespace {

const QString nameID = QStringLiteral("name");

} // namespace

const std::vector<QString>& ViewPreferences::hideableColumns()
{
    static const std::vector<QString> ids(ColumnLayout::allIDs().begin() + 1, ColumnLayout::allIDs().end());
    return ids;
}

const std::set<QString>& ViewPreferences::extraColumns()
{
    static const std::set<QString> ids = {
        "dateCreated", "dateLastOpened", "dateAdded", "kind", "version",
        "comments", "tags", "shareOwner", "shareLastEditor",
    };
    return ids;
}

const std::vector<ViewPreferences::IconSize>& ViewPreferences::allIconSizes()
{
    static const std::vector<IconSize> sizes = {IconSize::small, IconSize::medium, IconSize::large};
    return sizes;
}

QString ViewPreferences::iconSizeName(IconSize size)
{
    switch (size) {
    case IconSize::small:
        return QStringLiteral("small");
    case IconSize::medium:
        return QStringLiteral("medium");
    case IconSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

std::optional<ViewPreferences::IconSize> ViewPreferences::iconSizeNamed(const QString& name)
{
    for (IconSize size : allIconSizes()) {
        if (iconSizeName(size) == name)
            return size;
    }
    return std::nullopt;
}

bool ViewPreferences::isShown(const QString& id) const
{
    if (id == nameID)
        return true;
    if (extraColumns().count(id))
        return shownExtraColumns.count(id) > 0;
    return hiddenColumns.count(id) == 0;
}

ColumnLayout ViewPreferences::layout() const
{
    ColumnLayout layout = ColumnLayout::standard();
    for (ColumnLayout::Column& column : layout.columns) {
        column.visible = isShown(column.id);
        if (columnWidths) {
            if (const auto width = columnWidths->find(column.id); width != columnWidths->end())
                column.width = width->second;
        }
    }
    if (columnOrder) {
        // A later duplicate in the stored order is ignored; unlisted columns go after the rest.
        std::map<QString, size_t> position;
        for (size_t index = 0; index < columnOrder->size(); ++index)
            position.try_emplace((*columnOrder)[index], index);
        const size_t unlisted = columnOrder->size();
        std::stable_sort(layout.columns.begin(), layout.columns.end(),
                         [&](const ColumnLayout::Column& a, const ColumnLayout::Column& b) {
                             const auto pa = position.find(a.id);
                             const auto pb = position.find(b.id);
                             return (pa == position.end() ? unlisted : pa->second)
                                 < (pb == position.end() ? unlisted : pb->second);
                         });
    }
    return layout.normalized();
}

void ViewPreferences::setLayout(const ColumnLayout& given)
{
    const ColumnLayout layout = given.normalized();
    std::vector<QString> order;
    std::map<QString, double> widths;
    for (const ColumnLayout::Column& column : layout.columns) {
        order.push_back(column.id);
        widths[column.id] = column.width;
    }
    columnOrder = std::move(order);
    columnWidths = std::move(widths);

    // Member by member, so that members which are no column stay until the next load.
    for (const ColumnLayout::Column& column : layout.columns) {
        const auto& hideable = hideableColumns();
        if (column.id == nameID || std::find(hideable.begin(), hideable.end(), column.id) == hideable.end())
            continue;
        if (extraColumns().count(column.id)) {
            if (column.visible)
                shownExtraColumns.insert(column.id);
            else
                shownExtraColumns.erase(column.id);
        } else {
            if (column.visible)
                hiddenColumns.erase(column.id);
            else
                hiddenColumns.insert(column.id);
        }
    }
}

void ViewPreferences::setColumn(const QString& id, bool hidden)
{
    const auto& hideable = hideableColumns();
    if (std::find(hideable.begin(), hideable.end(), id) == hideable.end())
        return;
    if (extraColumns().count(id)) {
        if (hidden)
            shownExtraColumns.erase(id);
        else
            shownExtraColumns.insert(id);
    } else {
        if (hidden)
            hiddenColumns.insert(id);
        else
            hiddenColumns.erase(id);
    }
}

} // namespace qs
