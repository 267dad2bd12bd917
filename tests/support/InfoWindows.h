#pragma once

#include "info/InfoWindowController.h"

#include <QCoreApplication>
#include <QWidget>

#include <vector>

namespace qs::test {

// Closes every open info window and lets the closes finish, so the next test starts with none.
inline void closeInfoWindows()
{
    std::vector<QWidget*> windows;
    for (const auto& [key, controller] : InfoWindowController::open())
        windows.push_back(controller->window());
    for (QWidget* window : windows)
        window->close();
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents();
}

} // namespace qs::test
