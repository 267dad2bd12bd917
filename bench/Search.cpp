// Searches over a generated tree of 1,000,000 files in 10,000 folders: building the index of
// names, types, sizes, dates and tags, a rare term through the index, a name search compared
// with `find -iname`, a contents search over 10,000 text files compared with `grep -rilF`,
// how soon a new file is found, and
// how long the main thread is ever held while a search and a crawl run, and while a pane's
// name filter follows typing over 100,000 rows. The index's build is also compared with `find`
// reading every entry's size and date, and timed while other processes keep the disk and half
// the processors busy. The comparisons with `updatedb` and `plocate` run only where plocate is
// installed. Every time of ours is the worst of its runs.
#include "BenchSupport.h"
#include "BlockMonitor.h"

#include "platform/foundation/Tasks.h"
#include "platform/spotlight/MetadataFileItem.h"
#include "platform/spotlight/MetadataIndex.h"
#include "platform/spotlight/MetadataQuery.h"
#include "search/SpotlightGather.h"

#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string treeRoot = qs::bench::dataPath("/tmp/quillery-bench-search-1m");
const int folderCount = qs::bench::sized(10000, 100);
const int filesPerFolder = qs::bench::sized(100, 5);
// The first folders hold text with contents; together 10,000 files.
constexpr int textFolders = 100;
const std::string rareTerm = "quokka";
const std::string commonTerm = "report";
const int runs = qs::bench::runs(3);

std::string folderPath(int folder)
{
    return treeRoot + "/group" + std::to_string(folder / 100) + "/folder" + std::to_string(folder);
}

// Made once and reused: 100 groups of 100 folders of 100 files; one file has the rare term.
void ensureTree()
{
    const std::string done = treeRoot + "/.complete-2";
    if (::access(done.c_str(), F_OK) == 0)
        return;
    std::filesystem::remove_all(treeRoot);
    std::fprintf(stderr, "making %d files under %s...\n", folderCount * filesPerFolder, treeRoot.c_str());
    for (int folder = 0; folder < folderCount; ++folder) {
        std::filesystem::create_directories(folderPath(folder));
        for (int file = 0; file < filesPerFolder; ++file) {
            std::string name = (file % 10 == 0 ? commonTerm + "-" : std::string("item-")) + std::to_string(folder) + "-" + std::to_string(file)
                + (file % 3 == 0 ? ".txt" : file % 3 == 1 ? ".png" : ".bin");
            if (folder == folderCount / 2 && file == 50)
                name = "The " + rareTerm + " notes.txt";
            const std::string path = folderPath(folder) + "/" + name;
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (folder < textFolders) {
                const std::string text = "line of text number " + std::to_string(file) + (file == 6 ? " with the word " + rareTerm : "") + "\n";
                std::string contents;
                for (int line = 0; line < 20; ++line)
                    contents += text;
                if (::write(descriptor, contents.data(), contents.size()) < 0)
                    std::perror("write");
            }
            ::close(descriptor);
        }
    }
    ::close(::open(done.c_str(), O_WRONLY | O_CREAT, 0644));
}

template <typename Work>
double worstSeconds(Work work, int times = runs)
{
    double worst = 0;
    for (int run = 0; run < times; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return worst;
}

// Seconds to build the index of the tree from nothing; the index is kept.
double buildSeconds(std::unique_ptr<qs::MetadataIndex>& index)
{
    index.reset();
    const auto start = std::chrono::steady_clock::now();
    index = std::make_unique<qs::MetadataIndex>(treeRoot);
    index->start();
    index->waitUntilReady();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Other work on the machine while it lives: a process reading a file of 256 MiB past the page
// cache again and again (the disk kept busy) and one spinning process per two processors.
class CompetingLoad {
public:
    CompetingLoad()
    {
        const std::string file = qs::bench::dataPath("/tmp/quillery-bench-search-load.bin");
        const size_t fileSize = qs::bench::sized(size_t(256) << 20, size_t(1) << 20);
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0 || size_t(status.st_size) != fileSize)
            qs::bench::writeRandomFile(file, fileSize, 7);
        children_.push_back(spawn([&] {
            // Static, so the forked child allocates nothing.
            constexpr size_t blockSize = size_t(1) << 20;
            alignas(4096) static char buffer[blockSize];
            for (;;) {
                const int descriptor = ::open(file.c_str(), O_RDONLY | O_DIRECT);
                if (descriptor < 0)
                    return;
                while (::read(descriptor, buffer, blockSize) > 0) { }
                ::close(descriptor);
            }
        }));
        const long processors = std::max(2L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < qs::bench::sized(int(processors / 2), 1); ++i)
            children_.push_back(spawn([] {
                std::atomic<unsigned long> spin {0};
                for (;;)
                    spin.fetch_add(1, std::memory_order_relaxed);
            }));
    }
    ~CompetingLoad()
    {
        for (pid_t child : children_)
            ::kill(child, SIGKILL);
        for (pid_t child : children_)
            ::waitpid(child, nullptr, 0);
    }
    CompetingLoad(const CompetingLoad&) = delete;
    CompetingLoad& operator=(const CompetingLoad&) = delete;

private:
    template <typename Work>
    static pid_t spawn(Work work)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            work();
            ::_exit(0);
        }
        return pid;
    }
    std::vector<pid_t> children_;
};

// An entry as the index hands it to a name search (MetadataQuery's own is internal).
class NamedEntry : public qs::MetadataItem {
public:
    explicit NamedEntry(std::string_view name) : name_(name) { }
    std::optional<std::string_view> nameBytes() override { return name_; }
    std::optional<qs::MetadataValues> values(qs::MetadataAttribute attribute) override
    {
        if (attribute == qs::MetadataAttribute::fsName)
            return qs::MetadataValues::text(QString::fromUtf8(name_.data(), qsizetype(name_.size())));
        return std::nullopt;
    }

private:
    std::string_view name_;
};

// A name search through the index, as queries under the home folder run.
size_t indexedNameSearch(qs::MetadataIndex& index, const std::string& term, const std::string& folder = treeRoot)
{
    const qs::MetadataPredicate predicate
        = qs::MetadataPredicate::contains(qs::MetadataAttribute::fsName, QString::fromStdString(term), {true, true, false});
    const auto found = index.search(folder, qs::CancellationToken::none(),
        [&](const std::string&, const qs::MetadataIndex::Entry& entry) {
            NamedEntry item(entry.name);
            return predicate.evaluate(item);
        },
        std::nullopt, predicate.requiredNameNeedle());
    return found ? found->size() : 0;
}

// A pane on the 100,000-file folder; typing a name into its search field, one key per turn
// of the event loop, as a person types.
void typingOverLargeFolder()
{
    qs::bench::ensureListingFolder();
    qs::WindowServer windows(std::make_unique<qs::DefaultsFrameStore>(qs::Defaults::standard()));
    qs::KeyMonitor keys;
    qs::Application application;
    application.observe(windows);
    application.setQuitHandler([] { });
    qs::AppDelegate delegate;
    delegate.launchArguments = {"quillery", "--open-at", qs::bench::listingFolder};
    delegate.applicationDidFinishLaunching();
    // The first window opens once the launch folder has been checked in the background.
    while (delegate.controllers.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qs::BrowserWindowController& pane = *delegate.controllers.front();
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    while (pane.gathering || pane.items.size() != expected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();

    qs::bench::BlockMonitor monitor;
    monitor.start();
    const QString typed = QStringLiteral("item 12");
    for (QChar c : typed) {
        QCoreApplication::postEvent(pane.searchFieldRef, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        // A person's keys come apart: the loop turns (and paints) between two of them.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    // Large listings are filtered in the background: the last key's rows are awaited.
    while (pane.typedFilter.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::fprintf(stderr, "filter \"%s\" shows %zu rows\n", qPrintable(pane.searchFieldRef->text()), pane.items.size());
    qs::bench::printMaxBlock("filter-typing-100k", monitor.stop());
}

bool hasTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    ensureTree();
    const bool havePlocate = hasTool("plocate") && hasTool("updatedb");

    // Building the index (a crawl of every entry's name, type, size, dates and tags). The peak
    // is that of the first build, with one index in memory.
    std::unique_ptr<qs::MetadataIndex> index;
    double build = buildSeconds(index);
    qs::bench::printPeak("search-index-1m", qs::bench::peakMemoryMiB());
    for (int run = 1; run < runs; ++run)
        build = std::max(build, buildSeconds(index));
    std::fprintf(stderr, "index holds %zu entries, built in %.2f s at worst\n", index->entryCount(), build);
    qs::bench::printRatio("search-index-stat-1m", build, "find -printf",
        qs::bench::timeCommand({"find", treeRoot, "-printf", "%s %T@ %p\n"}));
    {
        const CompetingLoad load;
        const double loaded = buildSeconds(index);
        qs::bench::printTime("search-index-1m-loaded", loaded * 1000);
        qs::bench::printRatio("search-index-loaded-1m", loaded, "idle build", build);
    }
    const std::string database = qs::bench::dataPath("/tmp/quillery-bench-search-1m.db");
    if (havePlocate) {
        const double updatedb = qs::bench::timeCommand({"updatedb", "-U", treeRoot, "-o", database, "-l", "0"}, 1);
        qs::bench::printRatio("search-index-1m", build, "updatedb", updatedb);
    } else {
        std::printf("skipped search-index-1m and search-locate-1m: plocate is not installed\n");
        std::fflush(stdout); // before the comparisons fork
    }

    // A rare term, query to rows: the index answers (each folder's time checked on the way).
    size_t rare = 0;
    const double rareSeconds = worstSeconds([&] { rare = indexedNameSearch(*index, rareTerm); });
    std::fprintf(stderr, "rare term: %zu found in %.3f s\n", rare, rareSeconds);
    if (havePlocate)
        qs::bench::printRatio("search-locate-1m", rareSeconds, "plocate -i", qs::bench::timeCommand({"plocate", "-d", database, "-i", rareTerm}));

    // A name search against find, which reads every folder.
    size_t common = 0;
    const double nameSeconds = worstSeconds([&] { common = indexedNameSearch(*index, commonTerm); });
    std::fprintf(stderr, "common term: %zu found\n", common);
    qs::bench::printRatio("search-find-1m", nameSeconds, "find -iname",
        qs::bench::timeCommand({"find", treeRoot, "-iname", "*" + commonTerm + "*"}));

    // Contents of 10,000 text files against grep.
    const qs::MetadataPredicate contents
        = qs::MetadataPredicate::contains(qs::MetadataAttribute::textContent, QString::fromStdString(rareTerm), {true, true, false});
    std::vector<qs::MetadataScope> textScopes;
    for (int group = 0; group < textFolders / 100; ++group)
        textScopes.push_back(qs::MetadataScope::inFolder(qs::FileURL::fromPath(treeRoot + "/group" + std::to_string(group), true)));
    size_t withTerm = 0;
    const double contentSeconds = worstSeconds([&] {
        withTerm = qs::MetadataQuery::run({contents, textScopes, std::nullopt}, qs::CancellationToken::none()).size();
    });
    std::fprintf(stderr, "contents: %zu files hold the term\n", withTerm);
    qs::bench::printRatio("search-contents-10k", contentSeconds, "grep -rilF",
        qs::bench::timeCommand({"grep", "-rilF", rareTerm, treeRoot + "/group0"}));

    // A file made now is found by the next search.
    const std::string fresh = folderPath(std::min(1234, folderCount - 1)) + "/fresh-wombat.txt";
    ::unlink(fresh.c_str());
    const auto made = std::chrono::steady_clock::now();
    ::close(::open(fresh.c_str(), O_WRONLY | O_CREAT, 0644));
    while (indexedNameSearch(*index, "wombat") == 0) { }
    qs::bench::printTime("search-fresh", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count());
    ::unlink(fresh.c_str());

    // The main thread while a search gathers over the whole tree and the index crawls it again.
    qs::bench::BlockMonitor monitor;
    monitor.start();
    qs::MetadataIndex second(treeRoot);
    second.start();
    qs::SpotlightGather gather;
    QEventLoop loop;
    gather.run(qs::MetadataPredicate::contains(qs::MetadataAttribute::fsName, QStringLiteral("item-1"), {true, true, false}),
        {qs::MetadataScope::inFolder(qs::FileURL::fromPath(treeRoot, true))}, std::nullopt,
        [&](std::vector<qs::MetadataResult>) { loop.quit(); });
    loop.exec();
    // The crawl's end is awaited with the loop turning, so only the work itself is measured.
    while (!second.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qs::bench::printMaxBlock("search-1m", monitor.stop());

    typingOverLargeFolder();
    return 0;
}
