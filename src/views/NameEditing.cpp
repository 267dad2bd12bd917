#include "views/NameEditing.h"

#include "platform/foundation/FileURL.h"

#include <algorithm>

namespace qs {

int NameEditing::baseNameLength(const QString& name)
{
    // The extension by the file URL's rule, so ".bashrc" counts as a name without one.
    std::string path = "/";
    path += name.toStdString();
    const FileURL url = FileURL::fromPath(path, false);
    const QString extension = QString::fromStdString(url.pathExtension());
    if (extension.isEmpty())
        return int(name.size());
    return std::max(0, int(name.size()) - int(extension.size()) - 1);
}

std::optional<QString> NameEditing::committedName(const QString& edited, const QString& original)
{
    if (edited == original)
        return std::nullopt; // unchanged: a padded name is not trimmed behind the user's back
    const QString trimmed = edited.trimmed();
    if (trimmed.isEmpty() || trimmed == original)
        return std::nullopt;
    return trimmed;
}

} // namespace qs
