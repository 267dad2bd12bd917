#pragma once

#include <QString>

#include <ostream>

// Lets test failures show Qt text as text rather than as bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

#include "settings/DSStoreRecord.h"

namespace qs {

inline void PrintTo(const DSStoreRecord& record, std::ostream* out)
{
    *out << record.name.toStdString() << '/' << record.code.toStdString() << '/'
         << dsStoreTypeTag(record.value.kind());
}

} // namespace qs
