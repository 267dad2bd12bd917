/*
 * Turns an integer into text through one fixed en_US locale object built once.
 */
#include "platform/foundation/CountFormatter.h"

#include <QLocale>

namespace qs::CountFormatter {

QString string(std::int64_t count)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(qlonglong(count));
}

} // namespace qs::CountFormatter
