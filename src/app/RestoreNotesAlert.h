#pragma once

#include "platform/appkit/Alert.h"

#include <QStringList>

namespace qs {

// The one alert that tells the user, after launch, which saved locations had to be replaced:
// its title says whether it was one or several, its text lists the notes one to a line.
Alert restoreNotesAlert(const QStringList& notes);

} // namespace qs
