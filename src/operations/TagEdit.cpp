/*
 * Works out tag lists and writes them to files. The list functions are pure: they take tags and
 * return new lists, and all of them match names through sameTag, so case never makes two tags
 * different. Only update touches the disk, running a caller's transform on each file's stored tags
 * and collecting successes and failures side by side.
 */
#include "operations/TagEdit.h"

#include "operations/OperationError.h"
#include "platform/files/TagAttribute.h"
#include "platform/foundation/Error.h"

#include <algorithm>

namespace qs::TagEdit {

namespace {

bool containsTag(const QStringList& tags, const QString& tag)
{
    return std::any_of(tags.begin(), tags.end(), [&](const QString& other) { return sameTag(other, tag); });
}

// Blanks and tabs, not line breaks: what the tag field trims around each name.
bool isBlank(QChar c)
{
    // The tab needs its own test because Unicode classes it as a control character, not as a space
    // separator.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedOfBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString failureLine(const FileURL& url, int errnum)
{
    return OperationErrors::displayName(url.lastPathComponent()) + QStringLiteral(": ")
        + Error::posix(errnum).message();
}

} // namespace

bool sameTag(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool isColorTag(const QString& tag)
{
    return containsTag(colorNames, tag);
}

// The new color goes first and every other color tag is dropped, so at most one remains; without a
// color this only clears them. The other tags keep their order.
QStringList settingColor(const std::optional<QString>& color, const QStringList& tags)
{
    QStringList result;
    if (color)
        result.push_back(*color);
    for (const QString& tag : tags)
        if (!isColorTag(tag))
            result.push_back(tag);
    return result;
}

QStringList common(const std::vector<QStringList>& lists)
{
    if (lists.empty())
        return {};
    QStringList shared;
    for (const QString& tag : lists.front()) {
        // With a single list the range is empty and the test true, so that list comes back whole.
        // Spelling and order are those of the first list.
        const bool everyListHasIt = std::all_of(lists.begin() + 1, lists.end(),
            [&](const QStringList& other) { return containsTag(other, tag); });
        if (everyListHasIt)
            shared.push_back(tag);
    }
    return shared;
}

QStringList parse(const QString& text)
{
    QStringList names;
    // The first spelling of a name wins: "Work,, home ,WORK" gives Work and home.
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = trimmedOfBlanks(piece);
        if (!name.isEmpty() && !containsTag(names, name))
            names.push_back(name);
    }
    return names;
}

// Order and case do not count as changes: from a, b to B, c adds c and removes a, while b stays as
// it is.
Change change(const QStringList& from, const QStringList& to)
{
    Change result;
    for (const QString& tag : to)
        if (!containsTag(from, tag))
            result.add.push_back(tag);
    for (const QString& tag : from)
        if (!containsTag(to, tag))
            result.remove.push_back(tag);
    return result;
}

QStringList apply(const QStringList& add, const QStringList& remove, const QStringList& tags)
{
    QStringList result;
    for (const QString& tag : tags)
        if (!containsTag(remove, tag))
            result.push_back(tag);
    // Tested against the result, not the old tags, so a name in both lists is removed and then
    // added back at the end, and a repeat within add goes in once.
    for (const QString& tag : add)
        if (!containsTag(result, tag))
            result.push_back(tag);
    return result;
}

// Each file stands alone: a failed read, transform or write adds one line to failures and the loop
// goes on. A file whose tags are already as wanted appears in neither list.
Outcome update(const std::vector<FileURL>& urls, const Transform& transform)
{
    Outcome outcome;
    for (const FileURL& url : urls) {
        const TagAttribute::StoredTags stored = TagAttribute::readStored(url.path());
        if (stored.error != 0) {
            outcome.failures.push_back(failureLine(url, stored.error));
            continue;
        }
        QStringList newTags;
        try {
            newTags = transform(stored.names);
        } catch (...) {
            outcome.failures.push_back(OperationErrors::displayName(url.lastPathComponent())
                + QStringLiteral(": ") + OperationErrors::localizedDescription(std::current_exception()));
            continue;
        }
        // Unlike sameTag this sees case and order, so changing "work" to "Work" is still written.
        if (newTags == stored.names) // exact: same texts in the same order
            continue;
        if (const int error = TagAttribute::write(url.path(), newTags, stored); error != 0) {
            outcome.failures.push_back(failureLine(url, error));
            continue;
        }
        outcome.changed.push_back(url);
    }
    return outcome;
}

} // namespace qs::TagEdit
