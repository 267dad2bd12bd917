#pragma once

#include <QString>

#include <ostream>

// Lets test failures show Qt text as text rather than as bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Records print through the .DS_Store tests' printer.
#include "DSStoreTestSupport.h"
