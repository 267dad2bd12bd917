/*
 * Checks the tag rules on plain string lists, then on the tag attribute of real files, and last
 * through the shared queue that delivers outcomes to the Qt event loop. Tests that compare stored
 * tags first probe the file for user attributes and skip when there are none. Raw values are
 * stored and probed by direct system calls, which do not pass through the FaultyFileSystem and so
 * leave its call counts alone. A FaultyFileSystem acts only while a ScopedFileSystem holds it, so
 * results read after that block are free of injected errors.
 */
#include "operations/TagEdit.h"
#include "operations/TagEditQueue.h"
#include "platform/files/TagAttribute.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <sys/xattr.h>

using namespace qs;
using namespace qs::test;

namespace {

// How long the tests wait for queued tag updates before giving up.
constexpr int queueTimeoutMilliseconds = 20000;

// Support depends on the file system that holds the file, so the probe sets a throwaway attribute
// on the very file under test and removes it again.
bool hasUserAttributes(const std::string& path)
{
    if (::lsetxattr(path.c_str(), "user.quillstack-probe", "1", 1, 0) != 0)
        return false;
    ::lremovexattr(path.c_str(), "user.quillstack-probe");
    return true;
}

// A read that yields no value becomes an empty list, so an expected list with names in it also
// proves that the read worked.
QStringList tagsOf(const std::string& path)
{
    return TagAttribute::read(path).value_or(QStringList {});
}

// ASSERT_EQ returns from this helper only: after a failed write the calling test still goes on,
// with an extra failure recorded.
void setTags(const std::string& path, const QByteArray& value)
{
    ASSERT_EQ(::lsetxattr(path.c_str(), TagAttribute::name, value.constData(), size_t(value.size()), 0), 0);
}

QString errorText(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

} // namespace

// Names are compared without regard to case throughout, yet the results keep one particular
// spelling, and the expected lists pin down which one.
TEST(TagEdit, TextRules)
{
    using L = QStringList;
    // Colour set and clear.
    EXPECT_EQ(TagEdit::settingColor(QStringLiteral("Red"), {"blue", "Work"}), (L {"Red", "Work"}));
    // With no colour given, a stored colour name goes in whatever case it was written, while
    // ordinary tags stay.
    EXPECT_EQ(TagEdit::settingColor(std::nullopt, {"Work", "GREEN"}), (L {"Work"}));
    EXPECT_EQ(TagEdit::settingColor(QStringLiteral("Blue"), {"Red", "Work"}), (L {"Blue", "Work"}));
    // The old "red" in second place is dropped and "Red" goes to the front, so the colour neither
    // doubles nor keeps its old position.
    EXPECT_EQ(TagEdit::settingColor(QStringLiteral("Red"), {"Home", "red"}), (L {"Red", "Home"}));
    EXPECT_EQ(TagEdit::settingColor(std::nullopt, {"red", "Work"}), (L {"Work"}));
    // Shared tags.
    EXPECT_EQ(TagEdit::common({{"A", "B"}, {"b", "c"}}), (L {"B"}));
    EXPECT_EQ(TagEdit::common({}), L {});
    // A single list comes back as it is: "x" and "X" both stay, as sharing is decided between
    // lists and not within one.
    EXPECT_EQ(TagEdit::common({{"x", "X", "y"}}), (L {"x", "X", "y"}));
    // "A" and "a" of the first list both match the "a" of the second, and both keep their
    // spelling; "B" and "C" each occur in one list only.
    EXPECT_EQ(TagEdit::common({{"A", "B", "a"}, {"a", "C"}}), (L {"A", "a"}));
    EXPECT_EQ(TagEdit::common({{"A"}, {}}), L {});
    // Parsing.
    EXPECT_EQ(TagEdit::parse(" work, Home ,,work"), (L {"work", "Home"}));
    EXPECT_EQ(TagEdit::parse("a, , b,  a"), (L {"a", "b"}));
    // The tab is trimmed like a blank, and the first spelling wins: "A" stays and the later "a" is
    // dropped.
    EXPECT_EQ(TagEdit::parse("\tA\t,a,B"), (L {"A", "B"}));
    EXPECT_EQ(TagEdit::parse(QString::fromUtf8("x\u00A0,\ny")), (L {"x", "\ny"})); // line breaks stay
    EXPECT_EQ(TagEdit::parse(" , ,"), L {});
    // Change and apply.
    const TagEdit::Change change = TagEdit::change({"A", "b"}, {"a", "C"});
    // "a" matches the old "A" and counts as unchanged, so what remains is "C" to add and "b" to
    // remove.
    EXPECT_EQ(change, (TagEdit::Change {{"C"}, {"b"}}));
    // Removing "b" takes out "B", "x" keeps its place and "C" is appended at the end.
    EXPECT_EQ(TagEdit::apply(change.add, change.remove, {"B", "x"}), (L {"x", "C"}));
    EXPECT_EQ(TagEdit::change({"A"}, {"a"}), TagEdit::Change {});
    // "D" and "d" are added once, under the first spelling, and "A" is not added because the file
    // already has "a", whose spelling stays.
    EXPECT_EQ(TagEdit::apply({"D", "d", "A"}, {}, {"a"}), (L {"a", "D"}));
}

TEST(TagEdit, UpdateWritesChangesOnlyAndExactly)
{
    TempDir dir;
    const std::string reordered = dir.write("reordered.txt");
    const std::string same = dir.write("same.txt");
    const std::string untagged = dir.write("untagged.txt");
    if (!hasUserAttributes(reordered))
        GTEST_SKIP() << "no user extended attributes under /tmp";
    setTags(reordered, "A,B");
    setTags(same, "A,B");

    // No failure is set up here; the object serves as a counter and lives outside the block so
    // that it can be read afterwards.
    FaultyFileSystem counting;
    TagEdit::Outcome outcome;
    {
        ScopedFileSystem installed(counting);
        outcome = TagEdit::update({FileURL::fromPath(reordered)}, [](QStringList tags) {
            std::reverse(tags.begin(), tags.end());
            return tags;
        });
        EXPECT_EQ(outcome.changed, std::vector<FileURL> {FileURL::fromPath(reordered)});
        // One file has tags and one has none, and the transform returns both lists unchanged:
        // neither may count as changed or be written.
        const auto sameOutcome = TagEdit::update({FileURL::fromPath(same), FileURL::fromPath(untagged)},
            [](const QStringList& tags) { return tags; });
        EXPECT_TRUE(sameOutcome.changed.empty());
        EXPECT_TRUE(sameOutcome.failures.empty());
    }
    EXPECT_EQ(counting.calls(FileCall::setxattr), 1); // the reorder only
    EXPECT_EQ(tagsOf(reordered), (QStringList {"B", "A"}));

    // Clearing every tag removes the attribute: the file reads as untagged again.
    const auto cleared = TagEdit::update({FileURL::fromPath(same)}, [](const QStringList&) { return QStringList {}; });
    EXPECT_EQ(cleared.changed, std::vector<FileURL> {FileURL::fromPath(same)});
    // A size query tells a missing attribute from an empty one: missing gives -1 with ENODATA,
    // while an empty value would give 0.
    EXPECT_EQ(::lgetxattr(same.c_str(), TagAttribute::name, nullptr, 0), -1);
    EXPECT_EQ(errno, ENODATA);
}

TEST(TagEdit, TagsLeftAsTheyWereKeepTheirStoredBytes)
{
    TempDir dir;
    const std::string file = dir.write("shared.txt");
    if (!hasUserAttributes(file))
        GTEST_SKIP() << "no user extended attributes under /tmp";
    // As another program may have written it: blanks around names, bytes that are not UTF-8
    // (two of which read as the same name), a tab, an empty piece.
    const QByteArray stored("Work,caf\xE9, spaced ,\xFF,\xFE,,\tRed");
    // The transform works on decoded names, in which \xFF and \xFE look alike, while expected
    // holds raw bytes. In the reorder case the two equal names take their stored bytes in stored
    // order, so \xFF still comes before \xFE although the list is reversed. The empty piece
    // between two commas is gone in all four results.
    struct Case {
        const char* what;
        TagEdit::Transform transform;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"add", [](const QStringList& tags) { return TagEdit::apply({"Home"}, {}, tags); },
            "Work,caf\xE9, spaced ,\xFF,\xFE,\tRed,Home"},
        {"remove", [](const QStringList& tags) { return TagEdit::apply({}, {"work"}, tags); },
            "caf\xE9, spaced ,\xFF,\xFE,\tRed"},
        {"colour", [](const QStringList& tags) { return TagEdit::settingColor(QStringLiteral("Blue"), tags); },
            "Blue,Work,caf\xE9, spaced ,\xFF,\xFE"},
        {"reorder", [](QStringList tags) { std::reverse(tags.begin(), tags.end()); return tags; },
            "\tRed,\xFF,\xFE, spaced ,caf\xE9,Work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same bytes again, because the update before it rewrote the
        // attribute.
        setTags(file, stored);
        const auto outcome = TagEdit::update({FileURL::fromPath(file)}, c.transform);
        ASSERT_EQ(outcome.changed.size(), 1u);
        QByteArray value(256, '\0');
        const ssize_t length = ::lgetxattr(file.c_str(), TagAttribute::name, value.data(), size_t(value.size()));
        // A failed read returns -1, which must end the test before it is used as a length.
        ASSERT_GE(length, 0);
        value.truncate(length);
        EXPECT_EQ(value, c.expected);
    }
}

TEST(TagEdit, FailuresAreOneLinePerFileAndAFailedReadWritesNothing)
{
    TempDir dir;
    const std::string first = dir.write("first.txt");
    const std::string second = dir.write("second.txt");
    const std::string third = dir.write("third.txt");
    if (!hasUserAttributes(first))
        GTEST_SKIP() << "no user extended attributes under /tmp";
    for (const std::string& path : {first, second, third})
        setTags(path, "Work");
    const std::vector<FileURL> urls = {FileURL::fromPath(first), FileURL::fromPath(second), FileURL::fromPath(third)};
    const auto addHome = [](const QStringList& tags) { return TagEdit::apply({"Home"}, {}, tags); };

    TagEdit::Outcome outcome;
    {
        // Reading first.txt takes getxattr calls 1 and 2, for the size and the value, so call 3
        // begins the read of second.txt. As second.txt is then never written, the setxattr for
        // third.txt is call 2 and succeeds.
        FaultyFileSystem faulty;
        faulty.fail(FileCall::setxattr, 1, EPERM); // the write of first.txt
        faulty.fail(FileCall::getxattr, 3, EIO);   // the size query of second.txt
        ScopedFileSystem installed(faulty);
        outcome = TagEdit::update(urls, addHome);
    }
    EXPECT_EQ(outcome.failures,
        (QStringList {"first.txt: " + errorText(EPERM), "second.txt: " + errorText(EIO)}));
    EXPECT_EQ(outcome.changed, std::vector<FileURL> {urls[2]});
    EXPECT_EQ(tagsOf(first), QStringList {"Work"});
    EXPECT_EQ(tagsOf(second), QStringList {"Work"}); // the transient read error wiped nothing
    EXPECT_EQ(tagsOf(third), (QStringList {"Work", "Home"}));
}

TEST(TagEdit, TagsWeWriteAreWhatGetfattrReads)
{
    TempDir dir;
    const std::string file = dir.write("photo.jpg");
    if (!hasUserAttributes(file))
        GTEST_SKIP() << "no user extended attributes under /tmp";
    const QString getfattr = QStandardPaths::findExecutable(QStringLiteral("getfattr"));
    if (getfattr.isEmpty())
        GTEST_SKIP() << "getfattr is not installed";
    const QString tags = QString::fromUtf8("Red,Gr\u00FCn ideas,Work");
    // The transform ignores the current tags and returns a parsed line, so trimming and the
    // dropped repeat "work" are covered on the way to the disk.
    const auto outcome = TagEdit::update({FileURL::fromPath(file)},
        [&](const QStringList&) { return TagEdit::parse(QString::fromUtf8("Red, Gr\u00FCn ideas ,Work,work")); });
    ASSERT_EQ(outcome.changed.size(), 1u);

    QProcess process;
    // With --only-values the output is the bare value, which allows an exact comparison.
    process.start(getfattr, {"--only-values", "--absolute-names", "-n", "user.xdg.tags", QString::fromStdString(file)});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), tags);
}

TEST(TagEditQueue, UpdatesOfOneFileNeverLoseEachOther)
{
    TempDir dir;
    const std::string file = dir.write("shared.txt");
    if (!hasUserAttributes(file))
        GTEST_SKIP() << "no user extended attributes under /tmp";
    // Each update reads the list, adds one tag and writes it back. If two of them overlapped, the
    // later write would drop the other's tag and the file would end with fewer than 40.
    constexpr int updates = 40;
    QObject context;
    // A plain int is enough because the callbacks run on the application's thread, which the
    // callback itself checks.
    int finished = 0;
    for (int i = 0; i < updates; ++i) {
        const QString tag = QStringLiteral("t%1").arg(i);
        TagEditQueue::shared().update({FileURL::fromPath(file)},
            [tag](const QStringList& tags) { return TagEdit::apply({tag}, {}, tags); }, &context,
            [&](TagEdit::Outcome outcome) {
                EXPECT_TRUE(outcome.failures.empty());
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                ++finished;
            });
    }
    QElapsedTimer clock;
    clock.start();
    // Outcomes arrive as events on this thread, so it has to process events while waiting;
    // sleeping would leave finished at 0. The time limit turns a lost outcome into a failure
    // instead of a hang.
    while (finished < updates && clock.elapsed() < queueTimeoutMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(finished, updates);
    EXPECT_EQ(tagsOf(file).size(), updates);
}

TEST(TagEditQueue, NoOutcomeForAContextThatIsGone)
{
    TempDir dir;
    const std::string file = dir.write("gone.txt");
    // The callback holds a reference to this flag, so it is declared outside the block in which
    // the context dies.
    bool delivered = false;
    {
        QObject context;
        // No events are processed between this call and the end of the block, so the context is
        // destroyed before an outcome could reach it through the event loop.
        TagEditQueue::shared().update({FileURL::fromPath(file)}, [](const QStringList& tags) { return tags; },
            &context, [&](TagEdit::Outcome) { delivered = true; });
    }
    TagEditQueue::shared().waitUntilIdle();
    // The second pass handles events that the first one may have posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}
