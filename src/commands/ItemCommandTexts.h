#pragma once

#include "platform/appkit/Alert.h"

#include <QString>

// The sheets of the new-folder, new-file and rename commands. Pure: no state, no file access.
namespace qs::ItemCommandTexts {

// The width and height of the rename sheet's name field, in points.
inline constexpr int renameFieldWidth = 280;
inline constexpr int renameFieldHeight = 24;

Alert newFolderFailed(const QString& reason);
Alert newFileFailed(const QString& reason);
Alert renameFailed(const QString& reason);
// The reason a rename is refused when the edit touches a part of the name that is not text.
QString unreadableNameEdited();
// "Rename "name"" with the buttons "Rename" and "Cancel"; the caller adds the name field.
Alert renameSheet(const QString& shownName);

} // namespace qs::ItemCommandTexts
