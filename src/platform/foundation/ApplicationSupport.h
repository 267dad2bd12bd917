#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

// Where an application keeps its own data on Linux: the XDG data home.
namespace qs::ApplicationSupport {

// $XDG_DATA_HOME when it is set to an absolute path, otherwise $HOME/.local/share.
FileURL dataHome();

// The application's own folder inside the data home, named by its identifier (not created).
FileURL folder(const QString& identifier);

} // namespace qs::ApplicationSupport
