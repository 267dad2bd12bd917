#pragma once

#include "platform/foundation/FileURL.h"

#include <functional>
#include <vector>

class QObject;

namespace qs {

// Showing items selected in the desktop's file viewer: the program that owns the session bus
// name org.freedesktop.FileManager1 is asked (ShowItems) over D-Bus. When no other program
// owns that name (or this process does), or the call fails, `fallback` runs instead, so the
// caller can show the items itself. Asynchronous: never waits for the bus; `fallback` runs on
// the main thread, only while `context` exists.
namespace FileViewerReveal {

inline constexpr const char* serviceName = "org.freedesktop.FileManager1";

void reveal(const std::vector<FileURL>& urls, QObject* context, std::function<void()> fallback);

} // namespace FileViewerReveal
} // namespace qs
