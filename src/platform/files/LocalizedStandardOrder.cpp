#include "platform/files/LocalizedStandardOrder.h"

#include <QCollator>
#include <QLocale>

namespace qs::LocalizedStandardOrder {

namespace {

// The "C" locale has no collation rules of its own (Qt then compares code points and
// ignores numeric mode), so it borrows the rules of US English.
QLocale collationLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QCollator makeCollator()
{
    QCollator collator(collationLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    return collator;
}

// Collators are not safe to share between threads; each thread makes its own once.
const QCollator& threadCollator()
{
    thread_local const QCollator collator = makeCollator();
    return collator;
}

} // namespace

int compare(const QString& a, const QString& b)
{
    return threadCollator().compare(a, b);
}

QCollatorSortKey sortKey(const QString& text)
{
    return threadCollator().sortKey(text);
}

} // namespace qs::LocalizedStandardOrder
